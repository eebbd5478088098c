#include "host/app_registrations.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

// Every hand-over runs, each on a thread other than the caller's, and
// join_all returns only once the last has finished, also when some of them
// finished long before (those are joined as the next one starts).
TEST(HandOverThreads, EachRunsOnItsOwnThreadAndJoinAllWaitsForAll) {
    HandOverThreads threads;
    std::atomic<int> done = 0;
    std::atomic<int> on_caller = 0;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 20; ++i) {
        threads.start([&, i] {
            if (std::this_thread::get_id() == caller) ++on_caller;
            if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
    }
    threads.join_all();
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(on_caller.load(), 0);
}

// A registering builder keeps what the program gave it for the backend's
// run, and hands the state over once.
class KeepingBuilder final : public RegisteringAppBuilder {
public:
    Status run(ShellConfig, CommandAccessCheck) override { return {}; }
    const Registrations& registrations() const { return registered_; }
    void hand_states(util::StateMap& state) { move_states_into(state); }
};

TEST(RegisteringAppBuilder, KeepsEveryRegistration) {
    KeepingBuilder builder;
    builder.manage(std::make_shared<int>(7));
    builder.page_command("copy_telegram_table", [](App&, const CommandCall&) { return CommandReply::resolve("null"); });
    builder.single_instance([](App&, std::vector<std::string>, std::string) {});
    builder.task_links();
    builder.menu_builder([](App&) -> Result<MenuRef> { return Error{"none"}; });
    builder.menu_event_handler([](App&, const MenuEvent&) {});
    builder.setup([](App&) -> Status { return {}; });

    const auto& registered = builder.registrations();
    ASSERT_EQ(registered.page_commands.size(), 1u);
    EXPECT_EQ(registered.page_commands.begin()->first, "copy_telegram_table");
    EXPECT_TRUE(registered.page_commands.begin()->second && registered.on_second_start && registered.menu_builder &&
                registered.menu_event_handler && registered.setup);
    EXPECT_TRUE(registered.task_links);
    EXPECT_FALSE(registered.failure);

    util::StateMap state;
    builder.hand_states(state);
    ASSERT_NE(state.get<int>(), nullptr);
    EXPECT_EQ(*state.get<int>(), 7);
    EXPECT_TRUE(builder.registrations().states.empty());
}

// A name registered twice, one of the shell's own window operations, or a
// name without a handler keeps the application from starting; the first
// such registration is the one the run reports.
TEST(RegisteringAppBuilder, ACommandNameTakenTwiceIsAnError) {
    const auto handler = [](App&, const CommandCall&) { return CommandReply::resolve("null"); };
    struct Case {
        std::vector<std::pair<std::string, PageCommandHandler>> commands;
        const char* failure;
    };
    const Case cases[] = {
        {{{"copy_telegram_table", handler}, {"copy_telegram_table", handler}},
         "the page command copy_telegram_table is registered twice or without a handler"},
        {{{"window_start_dragging", handler}},
         "the page command window_start_dragging is registered twice or without a handler"},
        {{{"a", handler}, {"b", nullptr}, {"a", handler}},
         "the page command b is registered twice or without a handler"},
    };
    for (const Case& c : cases) {
        KeepingBuilder builder;
        for (const auto& [name, served] : c.commands) builder.page_command(name, served);
        ASSERT_TRUE(builder.registrations().failure);
        EXPECT_EQ(builder.registrations().failure->text, c.failure);
    }
}

}  // namespace
}  // namespace velvinor::shell
