#include "shell/gtk/toolkit/modal_window.hpp"

namespace velvinor::gtk {

ModalWindow modal_window_new(GtkWindow* parent, const std::string& title) {
    auto* window = GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
    gtk_window_set_title(window, title.c_str());
    if (parent != nullptr) gtk_window_set_transient_for(window, parent);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(window), "dialog");

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(content, 20);
    gtk_widget_set_margin_bottom(content, 16);
    gtk_widget_set_margin_start(content, 20);
    gtk_widget_set_margin_end(content, 20);
    gtk_window_set_child(window, content);
    return ModalWindow{window, content};
}

GtkWidget* modal_message(const std::string& text) {
    GtkWidget* message = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(message), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    gtk_label_set_width_chars(GTK_LABEL(message), 36);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    return message;
}

GtkWidget* modal_button_row() {
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_widget_set_margin_top(buttons, 8);
    return buttons;
}

void modal_on_escape(GtkWindow* window, GtkShortcutFunc escape, gpointer data) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_callback_action_new(escape, data, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace velvinor::gtk
