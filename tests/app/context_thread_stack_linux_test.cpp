// How big the context thread's stack is, read with glibc's pthread
// extensions; the macOS file reads it with Darwin's.
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace velvinor {
namespace {

TEST(Startup, ContextThreadHasExactlyEightMebibytesWhateverTheDefault) {
    // Make the default something else, so only an explicit size can pass.
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_attr_init(&defaults), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&defaults, 1024 * 1024), 0);
    ASSERT_EQ(pthread_setattr_default_np(&defaults), 0);
    pthread_attr_destroy(&defaults);

    std::size_t seen = 0;
    Status ran = run_on_own_thread(context_thread_stack_size, [&seen] {
        pthread_attr_t own;
        if (pthread_getattr_np(pthread_self(), &own) != 0) return;
        pthread_attr_getstacksize(&own, &seen);
        pthread_attr_destroy(&own);
    });
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(context_thread_stack_size, 8388608u);
    EXPECT_EQ(seen, 8388608u);
}

}  // namespace
}  // namespace velvinor
