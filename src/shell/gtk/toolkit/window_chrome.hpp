// The window's own buttons over the page: the toolkit's window controls on
// each side the desktop's decoration layout names, each side on a small
// backdrop of the theme's colours so that the buttons read over a page of
// any colour, and the menu button where the layout puts the menu. Toolkit
// module only.
#pragma once

#include <gtk/gtk.h>

#include <array>

#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {

class WindowChrome {
public:
    // Lays both sides over `overlay`, which holds the page. They follow the
    // desktop's layout as it changes. Main thread.
    explicit WindowChrome(GtkOverlay* overlay);
    WindowChrome(const WindowChrome&) = delete;
    WindowChrome& operator=(const WindowChrome&) = delete;
    // Stops following the layout; the sides stay with the overlay, which
    // takes them when it goes (and from then on the chrome does nothing).
    ~WindowChrome();

    // Puts `button` (the menu button, held by its owner, who takes it out
    // again) where the layout places the menu, and moves it there whenever
    // the layout changes. Main thread.
    void place_menu_button(GtkWidget* button);

private:
    void arrange();

    static void on_layout_changed(GObject* settings, GParamSpec* spec, gpointer self);
    static void on_controls_changed(GObject* controls, GParamSpec* spec, gpointer self);

    GtkSettings* settings_ = nullptr;
    // Start, end. Shown by the overlay, and held here too, so that the
    // handlers can be taken off them however the window went.
    std::array<GObjectPtr<GtkWidget>, 2> sides_;
    std::array<GObjectPtr<GtkWidget>, 2> controls_;
    // Weak: its owner removes it from our side before it goes.
    GtkWidget* menu_button_ = nullptr;
};

}  // namespace velvinor::gtk
