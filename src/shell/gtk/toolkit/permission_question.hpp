// The question whether the app may use something of the desktop: a small
// modal window of ours over the program's window, in Russian, with a deny
// and an allow button. Toolkit module only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "shell/page_permissions.hpp"

namespace velvinor::gtk {

class PermissionQuestion {
public:
    // The user's answer: true allow, false deny, none when the question was
    // closed (Escape, the window's close button) without one.
    using Answer = std::function<void(std::optional<bool> granted)>;

    // Shows the question over `parent` at once. `answer` runs once, unless
    // the question is destroyed first. Main thread.
    PermissionQuestion(GtkWindow* parent, const shell::PermissionDecision& decision, Answer answer);
    PermissionQuestion(const PermissionQuestion&) = delete;
    PermissionQuestion& operator=(const PermissionQuestion&) = delete;
    // Takes the question away without an answer.
    ~PermissionQuestion();

private:
    void finish(std::optional<bool> granted);
    static void on_allow(GtkButton* button, gpointer self);
    static void on_deny(GtkButton* button, gpointer self);
    static gboolean on_close_request(GtkWindow* window, gpointer self);
    static gboolean on_escape(GtkWidget* widget, GVariant* args, gpointer self);

    // GTK owns the window; cleared once it is destroyed.
    GtkWindow* window_ = nullptr;
    Answer answer_;
};

}  // namespace velvinor::gtk
