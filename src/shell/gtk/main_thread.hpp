// The one way onto the UI thread. Everything that runs GTK or WebKit code on
// behalf of another thread (the second-start hand-over, mostly) goes through
// here, so the rule "toolkit calls on the main thread only" has one
// enforcement point.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "shell/result.hpp"

namespace velvinor::gtk {

class MainThread {
public:
    MainThread() = default;
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;
    // Main thread; drops whatever is still queued.
    ~MainThread();

    // Main thread, before the loop runs: marks the calling thread as the one
    // that iterates the default main context.
    void adopt_current_thread();
    // Any thread.
    bool is_current() const;

    // Any thread. Queues `job` for the main loop (never runs it inline).
    // False when the loop has ended; the job is then dropped unrun.
    bool post(std::function<void()> job);

    // Any thread. On the main thread runs `job` at once; elsewhere queues it
    // and waits for its result. Fails without running the job when the loop
    // has ended, also when it ends while the job waits in the queue.
    template <class T>
    Result<T> call(std::function<Result<T>()> job);

    // Main thread, once the loop has ended: later posts fail, and queued jobs
    // are dropped, which releases their waiters with an error.
    void close();

private:
    struct Job {
        std::function<void()> run;
        // Tells a waiter that `run` will never happen; empty for plain posts.
        std::function<void()> abandon;
    };

    bool enqueue(Job job);
    static gboolean drain(gpointer self);
    void run_queued();

    std::thread::id main_thread_id_;
    std::mutex mutex_;
    std::deque<Job> queue_;
    bool closed_ = false;
    // The idle source that will drain the queue; 0 when none is attached.
    guint drain_source_ = 0;
};

inline constexpr char loop_ended_text[] = "the application has ended";

template <class T>
Result<T> MainThread::call(std::function<Result<T>()> job) {
    if (is_current()) return job();

    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<T>> outcome;

        void fill(Result<T> value) {
            std::lock_guard lock(mutex);
            if (!outcome) outcome.emplace(std::move(value));
            done.notify_all();
        }
    };
    auto slot = std::make_shared<Slot>();
    Job queued{
        [slot, job = std::move(job)] { slot->fill(job()); },
        [slot] { slot->fill(Error{loop_ended_text}); },
    };
    if (!enqueue(std::move(queued))) return Error{loop_ended_text};

    std::unique_lock lock(slot->mutex);
    slot->done.wait(lock, [&] { return slot->outcome.has_value(); });
    return std::move(*slot->outcome);
}

}  // namespace velvinor::gtk
