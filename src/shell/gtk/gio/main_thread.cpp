#include "shell/gtk/gio/main_thread.hpp"

#include <utility>

namespace velvinor::gtk {

MainThread::~MainThread() { close(); }

void MainThread::adopt_current_thread() { main_thread_id_ = std::this_thread::get_id(); }

bool MainThread::is_current() const { return std::this_thread::get_id() == main_thread_id_; }

bool MainThread::run(std::function<void()> job) {
    if (!is_current()) return post(std::move(job));
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
    }
    job();
    return true;
}

bool MainThread::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(job));
    if (drain_source_ == 0) {
        // An idle source on the default context rather than
        // g_main_context_invoke: invoke runs the job on the calling thread
        // whenever that thread can acquire the context, which is exactly
        // what must not happen after the loop has released it.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &MainThread::drain, this, nullptr);
        drain_source_ = g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
    return true;
}

gboolean MainThread::drain(gpointer self) {
    static_cast<MainThread*>(self)->run_queued();
    return G_SOURCE_REMOVE;
}

void MainThread::run_queued() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        drain_source_ = 0;
        batch.swap(queue_);
    }
    // Jobs run without the lock, so a job may queue more work.
    for (auto& job : batch) job();
}

void MainThread::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        dropped.swap(queue_);
        if (drain_source_ != 0) {
            if (GSource* source = g_main_context_find_source_by_id(g_main_context_default(), drain_source_)) {
                g_source_destroy(source);
            }
            drain_source_ = 0;
        }
    }
    // Destroyed here, outside the lock: a job's captures may hold anything.
    dropped.clear();
}

}  // namespace velvinor::gtk
