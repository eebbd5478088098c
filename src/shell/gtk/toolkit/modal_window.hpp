// The frame of the small windows of ours that ask the user something over
// the program's window (the page's dialogs, the permission questions): the
// desktop's dialog kind, modal and gone with its parent, a column for the
// message and the buttons, and Escape as the way out. Toolkit module only.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace velvinor::gtk {

struct ModalWindow {
    GtkWindow* window = nullptr;  // GTK's
    GtkWidget* content = nullptr;  // the window's child, a vertical box
};

// A dialog for assistive technology too, titled `title`, modal over
// `parent` and destroyed with it; not yet shown. Main thread.
ModalWindow modal_window_new(GtkWindow* parent, const std::string& title);

// The question's text, wrapped at a dialog's width.
GtkWidget* modal_message(const std::string& text);

// The row the buttons go in, at the end of the line.
GtkWidget* modal_button_row();

// Runs `escape` with `data` when Escape is pressed in `window`.
void modal_on_escape(GtkWindow* window, GtkShortcutFunc escape, gpointer data);

}  // namespace velvinor::gtk
