// Runs the work that can wait for the page once the window shows its first
// loaded page (host/after_page_shown.hpp decides when), each piece on a
// main-loop turn of its own at low priority, so that input and drawing that
// are waiting go first.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <vector>

#include "host/after_page_shown.hpp"

namespace velvinor::gtk {

class AfterPageShownWork {
public:
    AfterPageShownWork() = default;
    AfterPageShownWork(const AfterPageShownWork&) = delete;
    AfterPageShownWork& operator=(const AfterPageShownWork&) = delete;
    ~AfterPageShownWork();

    // Main thread, before the view's first load ends. The first view given
    // decides when; later calls do nothing. `work` runs in order, once each,
    // unless the view goes first.
    void after_first_page(WebKitWebView* view, std::vector<std::function<void()>> work);

private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_after_paint(GdkFrameClock* clock, gpointer self);
    static gboolean on_frame_wait(gpointer self);
    static gboolean on_idle(gpointer self);
    void take(shell::AfterPageShown::Event event);
    void forget_view();

    shell::AfterPageShown gate_;
    std::vector<std::function<void()>> work_;
    std::size_t next_ = 0;
    // Weak: the window owns the view and its frame clock.
    WebKitWebView* view_ = nullptr;
    GdkFrameClock* clock_ = nullptr;
    gulong load_handler_ = 0;
    gulong paint_handler_ = 0;
    guint frame_wait_ = 0;
    guint idle_ = 0;
};

}  // namespace velvinor::gtk
