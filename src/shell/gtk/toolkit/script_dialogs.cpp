#include "shell/gtk/toolkit/script_dialogs.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "shell/gtk/toolkit/modal_window.hpp"

namespace velvinor::gtk {
namespace {

// In the page's world of every frame, before the document's own scripts:
// alert, confirm and prompt pass their message on behind the mark (the
// secret, this frame's origin, a line feed). What they take and give back is
// the engine's: no argument is an empty message, undefined the optional
// argument's default, a symbol a TypeError as before. The originals and
// the helpers are held here, out of the page's reach; the page may still
// replace the functions with its own, which then show nothing of ours.
constexpr char marking_script[] = R"js((function (secret) {
  'use strict';
  var apply = Reflect.apply, text = String, win = window;
  var mark = secret + location.origin + '\n';
  function optional(args, i) { return args.length > i && args[i] !== undefined ? text(args[i]) : ''; }
  var alert = win.alert, confirm = win.confirm, prompt = win.prompt;
  if (typeof alert === 'function') {
    win.alert = ({ alert() { return apply(alert, win, [mark + (arguments.length ? text(arguments[0]) : '')]); } }).alert;
  }
  if (typeof confirm === 'function') {
    win.confirm = ({ confirm() { return apply(confirm, win, [mark + optional(arguments, 0)]); } }).confirm;
  }
  if (typeof prompt === 'function') {
    win.prompt = ({ prompt() { return apply(prompt, win, [mark + optional(arguments, 0), optional(arguments, 1)]); } }).prompt;
  }
}))js";

shell::ScriptDialogKind kind_of(WebKitScriptDialogType type) {
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: return shell::ScriptDialogKind::alert;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: return shell::ScriptDialogKind::confirm;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: return shell::ScriptDialogKind::prompt;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return shell::ScriptDialogKind::leave_page;
    }
    return shell::ScriptDialogKind::alert;
}

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// One dialog on screen, with the engine's request it answers.
struct ScriptDialogs::Open {
    ScriptDialogs* owner = nullptr;
    WebKitScriptDialog* request = nullptr;  // our reference
    shell::ScriptDialogKind kind = shell::ScriptDialogKind::alert;
    shell::ScriptDialogAnswer unanswered;
    GtkWindow* window = nullptr;  // GTK's; destroyed when answered
    GtkWidget* entry = nullptr;   // the prompt's field
};

void ScriptDialogs::add_marking_script(WebKitUserContentManager* content, const std::string& secret) {
    // The secret is hexadecimal: nothing in it needs quoting.
    const std::string source = std::string(marking_script) + "('" + secret + "');";
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::string ScriptDialogs::new_secret() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // Without the system's randomness there is no secret, and every
    // dialog's asker is unknown: never the app's own.
    if (filled < bytes.size()) return "";
    std::string secret;
    for (unsigned char byte : bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        secret += digits[byte >> 4];
        secret += digits[byte & 0xF];
    }
    return secret;
}

ScriptDialogs::ScriptDialogs(WebKitWebView* view, GtkWindow* parent, shell::ScriptDialogRule rule, std::string secret,
                             LeaveQuestionHooks leave)
    : view_(view), parent_(parent), rule_(std::move(rule)), secret_(std::move(secret)), leave_(std::move(leave)) {
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&ScriptDialogs::on_script_dialog), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&ScriptDialogs::on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&ScriptDialogs::on_process_terminated), this);
}

ScriptDialogs::~ScriptDialogs() {
    g_signal_handlers_disconnect_by_data(view_, this);
    dismiss_all();
}

void ScriptDialogs::dismiss_all() {
    while (!open_.empty()) answer(open_.back().get(), std::nullopt);
}

gboolean ScriptDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    static_cast<ScriptDialogs*>(self)->show(dialog);
    // Answered later, by the user or as unanswered; never the engine's own.
    return TRUE;
}

void ScriptDialogs::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<ScriptDialogs*>(self)->dismiss_all();
}

void ScriptDialogs::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<ScriptDialogs*>(self)->dismiss_all();
}

namespace {

GtkWidget* dialog_button(const std::string& label, GCallback clicked, gpointer open) {
    GtkWidget* button = gtk_button_new_with_label(label.c_str());
    g_signal_connect(button, "clicked", clicked, open);
    return button;
}

}  // namespace

void ScriptDialogs::show(WebKitScriptDialog* dialog) {
    const shell::ScriptDialogKind kind = kind_of(webkit_script_dialog_get_dialog_type(dialog));
    const shell::MarkedMessage read = shell::read_marked_message(or_empty(webkit_script_dialog_get_message(dialog)), secret_);
    const char* default_text =
        kind == shell::ScriptDialogKind::prompt ? or_empty(webkit_script_dialog_prompt_get_default_text(dialog)) : "";
    const shell::ScriptDialogLook look = rule_({kind, read.message, default_text, read.frame_origin});

    auto open = std::make_unique<Open>();
    open->owner = this;
    open->request = webkit_script_dialog_ref(dialog);
    open->kind = kind;
    open->unanswered = look.unanswered;

    // Modal on the program's window, which it sits over, and gone with it.
    const ModalWindow modal = modal_window_new(parent_, look.title);
    GtkWindow* window = modal.window;
    GtkWidget* content = modal.content;
    open->window = window;
    gtk_box_append(GTK_BOX(content), modal_message(look.message));

    Open* raw = open.get();
    if (look.asks_text) {
        // A field of a dialog's width, not the page's; Enter answers OK.
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), look.default_text.c_str());
        gtk_editable_set_width_chars(GTK_EDITABLE(entry), 36);
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_append(GTK_BOX(content), entry);
        raw->entry = entry;
    }

    // The desktop's order: cancel first, the default answer at the end.
    GtkWidget* buttons = modal_button_row();
    if (!look.cancel_label.empty()) {
        gtk_box_append(GTK_BOX(buttons), dialog_button(look.cancel_label, G_CALLBACK(&ScriptDialogs::on_cancel), raw));
    }
    GtkWidget* accept = dialog_button(look.accept_label, G_CALLBACK(&ScriptDialogs::on_accept), raw);
    gtk_widget_add_css_class(accept, "suggested-action");
    gtk_box_append(GTK_BOX(buttons), accept);
    gtk_box_append(GTK_BOX(content), buttons);
    gtk_window_set_default_widget(window, accept);

    // Escape and the dialog's own close button are a cancel.
    g_signal_connect(window, "close-request", G_CALLBACK(&ScriptDialogs::on_close_request), raw);
    modal_on_escape(window, &ScriptDialogs::on_escape, raw);

    open_.push_back(std::move(open));
    gtk_window_present(window);
    gtk_widget_grab_focus(raw->entry != nullptr ? raw->entry : accept);
    if (kind == shell::ScriptDialogKind::leave_page && leave_.shown) leave_.shown();
}

void ScriptDialogs::answer(Open* open, std::optional<shell::ScriptDialogAnswer> given) {
    auto held = std::find_if(open_.begin(), open_.end(), [open](const auto& o) { return o.get() == open; });
    if (held == open_.end()) return;
    std::unique_ptr<Open> taken = std::move(*held);
    open_.erase(held);

    const shell::ScriptDialogAnswer answer = given ? *given : taken->unanswered;
    WebKitScriptDialog* request = taken->request;
    if (taken->kind == shell::ScriptDialogKind::confirm || taken->kind == shell::ScriptDialogKind::leave_page) {
        webkit_script_dialog_confirm_set_confirmed(request, answer.accepted);
    } else if (taken->kind == shell::ScriptDialogKind::prompt && answer.accepted && answer.text) {
        webkit_script_dialog_prompt_set_text(request, answer.text->c_str());
    }
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
    g_signal_handlers_disconnect_by_data(taken->window, taken.get());
    gtk_window_destroy(taken->window);
    // Last: the hook may close the program's window, and this object with it.
    if (taken->kind == shell::ScriptDialogKind::leave_page && leave_.answered) {
        std::function<void(bool)> answered = leave_.answered;
        answered(answer.accepted);
    }
}

void ScriptDialogs::give(gpointer data, bool accepted) {
    auto* open = static_cast<Open*>(data);
    shell::ScriptDialogAnswer answer{accepted, std::nullopt};
    if (accepted && open->entry != nullptr) answer.text = gtk_editable_get_text(GTK_EDITABLE(open->entry));
    open->owner->answer(open, answer);
}

void ScriptDialogs::on_accept(GtkButton*, gpointer open) { give(open, true); }
void ScriptDialogs::on_cancel(GtkButton*, gpointer open) { give(open, false); }

gboolean ScriptDialogs::on_close_request(GtkWindow*, gpointer open) {
    give(open, false);
    return TRUE;
}

gboolean ScriptDialogs::on_escape(GtkWidget*, GVariant*, gpointer open) {
    give(open, false);
    return TRUE;
}

}  // namespace velvinor::gtk
