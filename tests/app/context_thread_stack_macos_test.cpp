// How big the context thread's stack is, read with Darwin's pthread
// extension; the Linux file reads it with glibc's. A secondary thread gets
// 512 KiB by default on macOS, so only an explicit size can pass.
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace velvinor {
namespace {

TEST(Startup, ContextThreadHasExactlyEightMebibytes) {
    std::size_t seen = 0;
    Status ran = run_on_own_thread(context_thread_stack_size,
                                   [&seen] { seen = pthread_get_stacksize_np(pthread_self()); });
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(context_thread_stack_size, 8388608u);
    EXPECT_EQ(seen, 8388608u);
}

}  // namespace
}  // namespace velvinor
