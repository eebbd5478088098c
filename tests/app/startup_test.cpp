#include "app/startup.hpp"

#include <gtest/gtest.h>

#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "test_shell.hpp"
#include "view/view_menu.hpp"

namespace velvinor {
namespace {

TEST(Startup, RegistersInOrderAndRunsTheShell) {
    testing::TestAppBuilder builder;
    bool window_seen = false;
    bool menu_installed = false;
    bool states_kept = false;
    builder.while_running = [&](shell::App& app, testing::TestPlatform& platform) {
        window_seen = app.find_window("main") != nullptr;
        menu_installed = platform.installed_menu != nullptr;
        states_kept = app.state().get<PendingTask>() && app.state().get<InterfaceCheckItem>();
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_startup(builder), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(builder.registrations,
              (std::vector<std::string>{std::string("state:") + typeid(PendingTask).name(),
                                        "page_command:copy_telegram_table", "single_instance", "task_links",
                                        "menu_builder", "menu_event_handler", "setup"}));
    EXPECT_TRUE(window_seen);
    EXPECT_TRUE(menu_installed);
    EXPECT_TRUE(states_kept);
}

TEST(Startup, FailedStartsEndWith101AndOneLine) {
    struct Case {
        const char* refuse;
        std::optional<Error> shell_failure;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, Error{"cannot open display"}, "Could not start Velvinor: cannot open display\n"},
        {"menus.standard_menu_bar", std::nullopt, "Could not start Velvinor: refused\n"},
        {"menus.install", std::nullopt, "Could not start Velvinor: refused\n"},
        {"app.create_window", std::nullopt, "Could not start Velvinor: refused\n"},
        {"task_links.current_links", std::nullopt, "Could not start Velvinor: refused\n"},
    };
    for (const Case& c : cases) {
        testing::TestAppBuilder builder;
        builder.fail_start = c.shell_failure;
        if (c.refuse) builder.recorder.refuse(c.refuse, "refused");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run_startup(builder), 101);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(Startup, ThreadThatCannotBeMadeIsAnError) {
    Status impossible = run_on_own_thread(std::size_t(1) << 62, [] {});
    ASSERT_FALSE(impossible.ok());
    EXPECT_FALSE(impossible.error().text.empty());
}

}  // namespace
}  // namespace velvinor
