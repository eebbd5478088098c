#include "shell/gtk/toolkit/page_close.hpp"

#include <utility>

namespace velvinor::gtk {

PageClose::PageClose(WebKitWebView* view) : view_(view) {
    // Also emitted for the page's own window.close(), which is heard only
    // while the window is asking.
    g_signal_connect(view_, "close", G_CALLBACK(&PageClose::on_close), this);
}

PageClose::~PageClose() {
    g_signal_handlers_disconnect_by_data(view_, this);
    stop_timer();
    if (idle_ != 0) g_source_remove(idle_);
}

Status PageClose::ask(std::chrono::milliseconds bound, std::function<void(shell::CloseAnswer)> answered) {
    if (answered_) return Error{"the page is being asked already"};
    answered_ = std::move(answered);
    bound_ = bound;
    start_timer();
    webkit_web_view_try_close(view_);
    return {};
}

void PageClose::question_shown() {
    // The user decides, for as long as it takes.
    if (answered_ && idle_ == 0) stop_timer();
}

void PageClose::question_answered(bool leave) {
    if (!answered_ || idle_ != 0) return;
    if (!leave) {
        finish(shell::CloseAnswer::stay);
        return;
    }
    // The page unloads now and then lets the view go; a page that hangs in
    // its unload handlers is held to the bound again.
    start_timer();
}

void PageClose::on_close(WebKitWebView*, gpointer self) {
    auto& close = *static_cast<PageClose*>(self);
    if (close.answered_ && close.idle_ == 0) close.finish(shell::CloseAnswer::leave);
}

gboolean PageClose::on_timeout(gpointer self) {
    auto& close = *static_cast<PageClose*>(self);
    close.timer_ = 0;
    close.hung_ = true;
    close.finish(shell::CloseAnswer::no_answer);
    return G_SOURCE_REMOVE;
}

void PageClose::start_timer() {
    stop_timer();
    timer_ = g_timeout_add(static_cast<guint>(bound_.count()), &PageClose::on_timeout, this);
}

void PageClose::stop_timer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

void PageClose::finish(shell::CloseAnswer answer) {
    stop_timer();
    answer_ = answer;
    // From the loop: the answer may close the window, and WebKit's "close"
    // signal must not see its view go while it is emitted.
    idle_ = g_idle_add(&PageClose::on_answer, this);
}

gboolean PageClose::on_answer(gpointer self) {
    auto& close = *static_cast<PageClose*>(self);
    close.idle_ = 0;
    std::function<void(shell::CloseAnswer)> answered = std::move(close.answered_);
    close.answered_ = nullptr;
    // Last: the host may close the window, and this object goes with it.
    if (answered) answered(close.answer_);
    return G_SOURCE_REMOVE;
}

}  // namespace velvinor::gtk
