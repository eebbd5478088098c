#include "shell/gtk/gio/main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace velvinor::gtk {
namespace {

// Turns the default main context, as the application's loop would, until
// `done` holds or five seconds have passed.
template <class Done>
bool iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
    return true;
}

TEST(MainThread, JobsFromOtherThreadsRunOnTheLoopInTheOrderTheyCame) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    const auto loop_thread = std::this_thread::get_id();

    std::vector<int> order;  // touched on the loop's thread only
    std::vector<std::thread::id> ran_on;
    std::atomic<int> accepted = 0;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            accepted += main_thread.run([&, i] {
                order.push_back(i);
                ran_on.push_back(std::this_thread::get_id());
            });
        }
    });
    EXPECT_TRUE(iterate_until([&] { return order.size() == 100; }));
    poster.join();

    EXPECT_EQ(accepted.load(), 100);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const auto& id : ran_on) EXPECT_EQ(id, loop_thread);
}

TEST(MainThread, OnTheMainThreadRunRunsAtOnceAndPostWaitsForTheLoop) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    std::vector<int> order;
    EXPECT_TRUE(main_thread.run([&] { order.push_back(1); }));
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(main_thread.post([&] { order.push_back(2); }));
    EXPECT_TRUE(main_thread.post([&] { order.push_back(3); }));
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(iterate_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// After the loop has ended nothing runs and nobody waits: a job queued
// before the end is dropped with its captures, and later ones are refused
// on every thread.
TEST(MainThread, AfterTheLoopEndedJobsAreDroppedUnrun) {
    MainThread main_thread;
    main_thread.adopt_current_thread();
    std::atomic<bool> ran = false;
    auto capture = std::make_shared<int>(7);
    std::weak_ptr<int> watched = capture;
    std::thread poster([&, capture = std::move(capture)]() mutable {
        EXPECT_TRUE(main_thread.run([&ran, held = std::move(capture)] { ran = true; }));
    });
    poster.join();
    main_thread.close();
    EXPECT_TRUE(watched.expired()) << "the dropped job still holds what it captured";

    bool refused_elsewhere = false;
    std::thread late([&] { refused_elsewhere = !main_thread.run([&] { ran = true; }); });
    late.join();
    EXPECT_TRUE(refused_elsewhere);
    EXPECT_FALSE(main_thread.run([&] { ran = true; }));
    EXPECT_FALSE(main_thread.post([&] { ran = true; }));
    iterate_until([] { return !g_main_context_pending(nullptr); });
    EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace velvinor::gtk
