/*
 * Puts a deny and an allow button in a modal window and turns the way the user leaves it into one
 * call of the stored answer. Each signal handler ends in finish, which only hides the window;
 * destroying it is left to the destructor. The handlers carry a raw pointer to this object, so the
 * destructor detaches them before the window goes.
 */
#include "shell/gtk/toolkit/permission_question.hpp"

#include <utility>

#include "shell/gtk/toolkit/modal_window.hpp"

namespace velvinor::gtk {

PermissionQuestion::PermissionQuestion(GtkWindow* parent, const shell::PermissionDecision& decision, Answer answer)
    : answer_(std::move(answer)) {
    const ModalWindow modal = modal_window_new(parent, "Velvinor");
    window_ = modal.window;
    GtkWidget* box = modal.content;
    gtk_box_append(GTK_BOX(box), modal_message(decision.question));

    GtkWidget* buttons = modal_button_row();
    GtkWidget* deny = gtk_button_new_with_label(decision.deny_label.c_str());
    GtkWidget* allow = gtk_button_new_with_label(decision.allow_label.c_str());
    gtk_widget_add_css_class(allow, "suggested-action");
    gtk_box_append(GTK_BOX(buttons), deny);
    gtk_box_append(GTK_BOX(buttons), allow);
    gtk_box_append(GTK_BOX(box), buttons);
    // Enter on the question as it opens must not grant anything.
    gtk_window_set_default_widget(window_, deny);
    gtk_window_set_focus(window_, deny);

    g_signal_connect(allow, "clicked", G_CALLBACK(&PermissionQuestion::on_allow), this);
    g_signal_connect(deny, "clicked", G_CALLBACK(&PermissionQuestion::on_deny), this);
    g_signal_connect(window_, "close-request", G_CALLBACK(&PermissionQuestion::on_close_request), this);
    modal_on_escape(window_, &PermissionQuestion::on_escape, this);
    // GLib writes null through this address if the window is destroyed first, and finish and the
    // destructor then skip it.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_window_present(window_);
}

PermissionQuestion::~PermissionQuestion() {
    answer_ = nullptr;
    if (window_ != nullptr) {
        GtkWindow* window = window_;
        // Done while this member still exists; otherwise destroying the window later could write
        // into freed memory.
        g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_));
        window_ = nullptr;
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_window_destroy(window);
    }
}

void PermissionQuestion::finish(std::optional<bool> granted) {
    // The answer may destroy this object: take it out first.
    Answer answer = std::exchange(answer_, nullptr);
    if (window_ != nullptr) gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    // A second call, say Escape after a click on allow, finds the answer already taken and calls
    // nothing. No member may be touched after this line.
    if (answer) answer(granted);
}

void PermissionQuestion::on_allow(GtkButton*, gpointer self) { static_cast<PermissionQuestion*>(self)->finish(true); }

void PermissionQuestion::on_deny(GtkButton*, gpointer self) { static_cast<PermissionQuestion*>(self)->finish(false); }

gboolean PermissionQuestion::on_close_request(GtkWindow*, gpointer self) {
    // The object may be gone when this returns, so self is not used again.
    static_cast<PermissionQuestion*>(self)->finish(std::nullopt);
    // The window goes with this object.
    return TRUE;
}

gboolean PermissionQuestion::on_escape(GtkWidget*, GVariant*, gpointer self) {
    static_cast<PermissionQuestion*>(self)->finish(std::nullopt);
    return TRUE;
}

}  // namespace velvinor::gtk
