// The page's alert, confirm, prompt and its question before it is left, as
// the desktop's own dialogs: a small modal window on the program's window,
// laid out as the program's rule (shell::ScriptDialogRule) says. Part of the
// GTK module.
//
// WebKitGTK's "script-dialog" signal does not tell which frame asked. So a
// script of ours, in the page's world of every frame, passes each call of
// alert, confirm and prompt on with a mark in front of the message: a
// secret of this window's (which the page never sees) and the calling
// frame's own origin, read before any of the page's scripts ran. A message
// without the mark came from somewhere the script did not reach (a frame
// made empty and never loaded): who asked is then unknown, and the rule
// never shows it as the app's own.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialog_mark.hpp"
#include "shell/script_dialog.hpp"

namespace velvinor::gtk {

// What the window's close hears of the question before the page is left.
struct LeaveQuestionHooks {
    // The question is on screen: the user decides, for as long as it takes.
    std::function<void()> shown;
    // The user's answer, or false when the question went unanswered.
    std::function<void(bool leave)> answered;
};

class ScriptDialogs {
public:
    // Adds the marking script to `content`, for every frame of the page's
    // documents from the next one on. Main thread.
    static void add_marking_script(WebKitUserContentManager* content, const std::string& secret);
    // A fresh secret for one window's marks.
    static std::string new_secret();

    // Shows the dialogs of `view` on `parent` as `rule` says. Main thread.
    ScriptDialogs(WebKitWebView* view, GtkWindow* parent, shell::ScriptDialogRule rule, std::string secret,
                  LeaveQuestionHooks leave);
    // Answers every dialog still open as unanswered.
    ~ScriptDialogs();
    ScriptDialogs(const ScriptDialogs&) = delete;
    ScriptDialogs& operator=(const ScriptDialogs&) = delete;

    // Closes every open dialog with the answer the rule gives for one that
    // goes unanswered: the page navigates, its process ended, the window
    // goes. Main thread.
    void dismiss_all();

private:
    struct Open;

    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_accept(GtkButton* button, gpointer open);
    static void on_cancel(GtkButton* button, gpointer open);
    static gboolean on_close_request(GtkWindow* window, gpointer open);
    static gboolean on_escape(GtkWidget* widget, GVariant* arguments, gpointer open);
    static void give(gpointer open, bool accepted);
    void show(WebKitScriptDialog* dialog);
    void answer(Open* open, std::optional<shell::ScriptDialogAnswer> given);

    WebKitWebView* view_;  // weak: the window owns it and takes this object down first
    GtkWindow* parent_;    // weak, as the view
    shell::ScriptDialogRule rule_;
    std::string secret_;
    LeaveQuestionHooks leave_;
    std::vector<std::unique_ptr<Open>> open_;
};

}  // namespace velvinor::gtk
