#pragma once

#include <cstddef>
#include <functional>

#include "shell/app.hpp"

namespace velvinor {

// The context thread's stack, set explicitly so that no default stack size
// of the environment applies.
inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// Runs `job` on a new thread with a stack of exactly `stack_size` bytes and
// waits for it. Fails with the system's error when the thread can't start.
Status run_on_own_thread(std::size_t stack_size, std::function<void()> job);

// The program: registers the handlers in order, builds the context on its
// own thread and runs the application. Returns the exit status.
int run_startup(shell::AppBuilder& builder);

}  // namespace velvinor
