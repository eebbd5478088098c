#include "shell/gtk/toolkit/after_page_shown.hpp"

#include <utility>

namespace velvinor::gtk {

using Event = shell::AfterPageShown::Event;

AfterPageShownWork::~AfterPageShownWork() {
    if (idle_ != 0) g_source_remove(idle_);
    forget_view();
}

void AfterPageShownWork::after_first_page(WebKitWebView* view, std::vector<std::function<void()>> work) {
    if (view_ != nullptr || !work_.empty() || view == nullptr) return;
    work_ = std::move(work);
    view_ = view;
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(&AfterPageShownWork::on_load_changed), this);
}

void AfterPageShownWork::forget_view() {
    if (frame_wait_ != 0) g_source_remove(frame_wait_);
    frame_wait_ = 0;
    if (clock_ != nullptr) {
        g_signal_handler_disconnect(clock_, paint_handler_);
        g_object_remove_weak_pointer(G_OBJECT(clock_), reinterpret_cast<gpointer*>(&clock_));
        clock_ = nullptr;
    }
    paint_handler_ = 0;
    if (view_ != nullptr) {
        g_signal_handler_disconnect(view_, load_handler_);
        g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
        view_ = nullptr;
    }
    load_handler_ = 0;
}

void AfterPageShownWork::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& work = *static_cast<AfterPageShownWork*>(self);
    // Also after a failed load: the error view is what the window shows.
    if (event != WEBKIT_LOAD_FINISHED || work.clock_ != nullptr || work.frame_wait_ != 0) return;
    work.take(Event::load_ended);
    // The clock of the window's surface, which draws the view too; a
    // window not on the screen has none, and then only the wait counts.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view))) {
        work.clock_ = clock;
        g_object_add_weak_pointer(G_OBJECT(clock), reinterpret_cast<gpointer*>(&work.clock_));
        work.paint_handler_ =
            g_signal_connect(clock, "after-paint", G_CALLBACK(&AfterPageShownWork::on_after_paint), self);
    }
    work.frame_wait_ = g_timeout_add(shell::AfterPageShown::frame_wait_ms, &AfterPageShownWork::on_frame_wait, self);
}

void AfterPageShownWork::on_after_paint(GdkFrameClock*, gpointer self) {
    static_cast<AfterPageShownWork*>(self)->take(Event::frame_drawn);
}

gboolean AfterPageShownWork::on_frame_wait(gpointer self) {
    auto& work = *static_cast<AfterPageShownWork*>(self);
    work.frame_wait_ = 0;
    work.take(Event::waited_for_frame);
    return G_SOURCE_REMOVE;
}

void AfterPageShownWork::take(Event event) {
    if (!gate_.take(event)) return;
    forget_view();
    if (idle_ == 0 && next_ < work_.size()) {
        idle_ = g_idle_add_full(G_PRIORITY_LOW, &AfterPageShownWork::on_idle, this, nullptr);
    }
}

gboolean AfterPageShownWork::on_idle(gpointer self) {
    auto& work = *static_cast<AfterPageShownWork*>(self);
    std::function<void()> next = std::move(work.work_[work.next_++]);
    if (next) next();
    if (work.next_ < work.work_.size()) return G_SOURCE_CONTINUE;
    work.idle_ = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace velvinor::gtk
