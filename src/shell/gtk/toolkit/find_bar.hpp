// The find bar over the page: a field, the previous and next buttons, the
// count and a close button in the top-right corner of the window, over the
// page. What it shows is host/find_bar.hpp's; the engine's find controller
// does the looking. Part of the GTK module; main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "host/find_bar.hpp"

namespace velvinor::gtk {

class FindBar {
public:
    // Adds the bar, hidden, to `overlay`, which holds `view`.
    FindBar(WebKitWebView* view, GtkOverlay* overlay);
    ~FindBar();

    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Shows the bar with the keyboard focus in its field, the field's text
    // selected so that typing replaces it.
    void open();
    // Hides the bar, takes the marks off the page and gives the keyboard
    // focus back to the page.
    void close();
    // The next or previous match; with the bar hidden, it opens first and
    // steps only when its field holds a text already.
    void next();
    void previous();

    bool is_open() const;

private:
    void request(shell::FindRequest request);
    void show_status();

    static void on_changed(GtkEditable* field, gpointer self);
    static void on_activate(GtkWidget* field, gpointer self);
    static void on_stop(GtkWidget* field, gpointer self);
    static gboolean on_field_key(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer self);
    static void on_found(WebKitFindController* finder, guint matches, gpointer self);
    static void on_failed(WebKitFindController* finder, gpointer self);
    static void on_counted(WebKitFindController* finder, guint matches, gpointer self);

    WebKitWebView* view_;  // the window's; outlives the bar
    WebKitFindController* finder_;  // the view's
    GtkWidget* bar_;  // a reference of ours
    GtkWidget* field_ = nullptr;
    GtkWidget* status_ = nullptr;
    shell::FindBarState state_;
};

}  // namespace velvinor::gtk
