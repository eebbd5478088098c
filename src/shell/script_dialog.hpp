// The page's own dialogs (alert, confirm, prompt, and the question before a
// page with unsaved work is left) as plain values: the backend reads its
// engine's request into a ScriptDialogRequest, asks the window's rule
// (app/script_dialogs.hpp) how to show it, shows that as the desktop's own
// dialog and hands the user's answer back to the engine.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velvinor::shell {

enum class ScriptDialogKind {
    alert,       // a message and one button
    confirm,     // a question: yes or no
    prompt,      // a question with a line of text to give
    leave_page,  // the page's beforeunload asks to stay: leave it or not
};

// What the engine asked for. The views are valid for the call.
struct ScriptDialogRequest {
    ScriptDialogKind kind = ScriptDialogKind::alert;
    // The page's text; the engine's own for leave_page, which is not shown.
    std::string_view message;
    // The prompt's text to start with.
    std::string_view default_text;
    // The origin of the frame that asked, as the engine serializes it
    // ("https://host:port"), when the backend could tell it from something
    // the page cannot write; none when it cannot tell who asked.
    std::optional<std::string_view> frame_origin;
};

// What the page gets back.
struct ScriptDialogAnswer {
    // OK (or "leave") rather than cancel, Escape or a dialog that went away.
    bool accepted = false;
    // The prompt's text; none for a cancelled prompt (the page sees null).
    std::optional<std::string> text;
};

// How the window shows one dialog.
struct ScriptDialogLook {
    std::string title;
    std::string message;
    std::string default_text;  // for a prompt's field
    std::string accept_label;
    // Empty for an alert, whose only button is accept_label.
    std::string cancel_label;
    // A text field goes under the message.
    bool asks_text = false;
    // The answer the page gets when the dialog goes unanswered: the window
    // closes, the page navigates or its process ends while it is open.
    ScriptDialogAnswer unanswered;
};

using ScriptDialogRule = std::function<ScriptDialogLook(const ScriptDialogRequest& request)>;

}  // namespace velvinor::shell
