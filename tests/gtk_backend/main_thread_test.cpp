#include "shell/gtk/main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace velvinor::gtk {
namespace {

// Turns the default main context, as the application's loop would, until
// `done` holds or two seconds have passed.
template <class Done>
bool iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MainThreadTest, CallFromAnotherThreadRunsOnTheLoopAndHandsTheResultBack) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    const auto loop_thread = std::this_thread::get_id();

    std::atomic<bool> finished = false;
    std::optional<Result<int>> outcome;
    std::thread::id ran_on;
    std::thread caller([&] {
        outcome.emplace(main_thread.call<int>([&]() -> Result<int> {
            ran_on = std::this_thread::get_id();
            return 42;
        }));
        finished = true;
    });
    EXPECT_TRUE(iterate_until([&] { return finished.load(); }));
    caller.join();

    EXPECT_EQ(ran_on, loop_thread);
    ASSERT_TRUE(outcome && outcome->ok());
    EXPECT_EQ(outcome->value(), 42);
}

TEST(MainThreadTest, CallOnTheMainThreadRunsAtOnceAndPassesErrorsThrough) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    // No loop iteration: waiting for the queue here would never end.
    Status status = main_thread.call<void>([]() -> Status { return Error{"the window has been closed"}; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, "the window has been closed");
}

TEST(MainThreadTest, PostedJobsRunInOrderAndNeverInline) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(main_thread.post([&order, i] { order.push_back(i); }));
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(iterate_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// A hand-over that waits for a loop which has ended must come back with an
// error instead of waiting forever, whether its job was queued before the
// end or tried after it.
TEST(MainThreadTest, ClosingReleasesWaitersWithoutRunningTheirJobs) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    std::atomic<bool> ran = false;
    std::optional<Status> outcome;
    std::thread caller([&] {
        outcome.emplace(main_thread.call<void>([&]() -> Status {
            ran = true;
            return {};
        }));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main_thread.close();
    caller.join();

    EXPECT_FALSE(ran.load());
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().text, loop_ended_text);

    EXPECT_FALSE(main_thread.post([&] { ran = true; }));
    iterate_until([] { return !g_main_context_pending(nullptr); });
    EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace velvinor::gtk
