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
    builder.while_running = [&](testing::TestApp& app) { window_seen = app.find_window("main") != nullptr; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_startup(builder), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(builder.registrations,
              (std::vector<std::string>{std::string("state:") + typeid(PendingTask).name(), "page_commands",
                                        "single_instance", "task_links", "menu_builder", "menu_event_handler",
                                        "setup"}));
    EXPECT_EQ(builder.command_names, std::vector<std::string>{"copy_telegram_table"});
    EXPECT_TRUE(window_seen);
    EXPECT_TRUE(builder.installed_menu);
    ASSERT_TRUE(builder.app);
    EXPECT_TRUE(builder.app->state().get<PendingTask>());
    EXPECT_TRUE(builder.app->state().get<InterfaceCheckItem>());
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
        {"app.create_window", std::nullopt, "Could not start Velvinor: setup failed: refused\n"},
        {"task_links.current_links", std::nullopt, "Could not start Velvinor: setup failed: refused\n"},
    };
    for (const Case& c : cases) {
        testing::TestAppBuilder builder;
        builder.fail_start = c.shell_failure;
        if (c.refuse) {
            builder.before_start = [op = c.refuse](testing::TestApp& app) { app.recorder.refuse(op, "refused"); };
        }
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
