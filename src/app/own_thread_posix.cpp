// The context thread on a POSIX system (Linux, macOS): std::thread takes
// no stack size, so the thread is a pthread of its own.
#include <pthread.h>

#include <cstring>

#include "app/startup.hpp"

namespace velvinor {
namespace {

void* run_job(void* job) {
    (*static_cast<std::function<void()>*>(job))();
    return nullptr;
}

}  // namespace

Status run_on_own_thread(std::size_t stack_size, std::function<void()> job) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return Error{std::strerror(error)};
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return Error{std::strerror(error)};
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace velvinor
