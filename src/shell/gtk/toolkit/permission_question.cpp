#include "shell/gtk/toolkit/permission_question.hpp"

#include <utility>

namespace velvinor::gtk {

PermissionQuestion::PermissionQuestion(GtkWindow* parent, const shell::PermissionDecision& decision, Answer answer)
    : answer_(std::move(answer)) {
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, "Velvinor");
    gtk_window_set_modal(window_, TRUE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_destroy_with_parent(window_, TRUE);
    if (parent != nullptr) gtk_window_set_transient_for(window_, parent);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_top(box, 20);
    gtk_widget_set_margin_bottom(box, 20);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    GtkWidget* label = gtk_label_new(decision.question.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_box_append(GTK_BOX(box), label);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* deny = gtk_button_new_with_label(decision.deny_label.c_str());
    GtkWidget* allow = gtk_button_new_with_label(decision.allow_label.c_str());
    gtk_widget_add_css_class(allow, "suggested-action");
    gtk_box_append(GTK_BOX(buttons), deny);
    gtk_box_append(GTK_BOX(buttons), allow);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(window_, box);
    // Enter on the question as it opens must not grant anything.
    gtk_window_set_default_widget(window_, deny);
    gtk_window_set_focus(window_, deny);

    g_signal_connect(allow, "clicked", G_CALLBACK(&PermissionQuestion::on_allow), this);
    g_signal_connect(deny, "clicked", G_CALLBACK(&PermissionQuestion::on_deny), this);
    g_signal_connect(window_, "close-request", G_CALLBACK(&PermissionQuestion::on_close_request), this);
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, static_cast<GdkModifierType>(0)),
                         gtk_callback_action_new(&PermissionQuestion::on_escape, this, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_window_present(window_);
}

PermissionQuestion::~PermissionQuestion() {
    answer_ = nullptr;
    if (window_ != nullptr) {
        GtkWindow* window = window_;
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
    if (answer) answer(granted);
}

void PermissionQuestion::on_allow(GtkButton*, gpointer self) { static_cast<PermissionQuestion*>(self)->finish(true); }

void PermissionQuestion::on_deny(GtkButton*, gpointer self) { static_cast<PermissionQuestion*>(self)->finish(false); }

gboolean PermissionQuestion::on_close_request(GtkWindow*, gpointer self) {
    static_cast<PermissionQuestion*>(self)->finish(std::nullopt);
    // The window goes with this object.
    return TRUE;
}

gboolean PermissionQuestion::on_escape(GtkWidget*, GVariant*, gpointer self) {
    static_cast<PermissionQuestion*>(self)->finish(std::nullopt);
    return TRUE;
}

}  // namespace velvinor::gtk
