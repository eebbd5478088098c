// Asking the page whether the window may close: WebKit runs the page's
// beforeunload for webkit_web_view_try_close and emits "close" when the page
// lets the view go; when the page asks to stay, its question comes as a
// script dialog (script_dialogs.hpp), whose answer this hears too. Part of
// the GTK module.
#pragma once

#include <webkit/webkit.h>

#include <chrono>
#include <functional>

#include "host/platform.hpp"

namespace velvinor::gtk {

class PageClose {
public:
    // Main thread; `view` outlives this object.
    explicit PageClose(WebKitWebView* view);
    ~PageClose();
    PageClose(const PageClose&) = delete;
    PageClose& operator=(const PageClose&) = delete;

    // As PlatformWindow::ask_to_close: `answered` runs once, from the main
    // loop, never inside this call; no_answer when `bound` passes without an
    // answer, the time of the page's question to the user not counted.
    // Fails while an earlier question waits.
    Status ask(std::chrono::milliseconds bound, std::function<void(shell::CloseAnswer)> answered);

    // The page's question before it is left is on screen, and its answer.
    void question_shown();
    void question_answered(bool leave);

    // The page did not answer in time: its process is stuck.
    bool page_hung() const { return hung_; }

private:
    static void on_close(WebKitWebView* view, gpointer self);
    static gboolean on_timeout(gpointer self);
    static gboolean on_answer(gpointer self);
    void start_timer();
    void stop_timer();
    void finish(shell::CloseAnswer answer);

    WebKitWebView* view_;
    std::function<void(shell::CloseAnswer)> answered_;
    std::chrono::milliseconds bound_{0};
    shell::CloseAnswer answer_ = shell::CloseAnswer::leave;
    guint timer_ = 0;
    guint idle_ = 0;
    bool hung_ = false;
};

}  // namespace velvinor::gtk
