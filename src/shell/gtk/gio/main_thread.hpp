// The GLib side of App::run_on_main_thread. Everything that runs GTK or
// WebKit code on behalf of another thread (the second-start hand-over,
// mostly) goes through here, so the rule "toolkit calls on the main thread
// only" has one enforcement point.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

    // Any thread. On the main thread runs `job` at once; elsewhere queues it
    // for the main loop, behind the jobs queued before it. False when the
    // loop has ended: the job is then dropped unrun.
    bool run(std::function<void()> job);

    // Any thread. Queues `job` for the main loop, also on the main thread
    // (never runs it inline). False when the loop has ended.
    bool post(std::function<void()> job);

    // Main thread, once the loop has ended: later jobs are refused, and the
    // queued ones are dropped unrun.
    void close();

private:
    static gboolean drain(gpointer self);
    void run_queued();

    std::thread::id main_thread_id_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
    // The idle source that will drain the queue; 0 when none is attached.
    guint drain_source_ = 0;
};

}  // namespace velvinor::gtk
