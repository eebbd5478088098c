// The window's own keys and mouse buttons, which no menu item shows: find
// in page (Ctrl+F, Ctrl+G, Shift+Ctrl+G), print (Ctrl+P), history within
// the app (Alt+Left, Alt+Right, the mouse's back and forward buttons), F5
// for refresh, and the zoom from the keypad (Ctrl with + - 0) and from Ctrl
// with the wheel. They are taken before the page sees them. Part of the GTK
// module; main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "host/wheel_zoom.hpp"
#include "shell/gtk/toolkit/find_bar.hpp"
#include "shell/window.hpp"

namespace velvinor::gtk {

struct WindowKeyHooks {
    // Whether the page may go to the history entry at `address` (the
    // engine's text).
    std::function<bool(const char* address)> may_step_history;
    std::function<void(shell::ViewKey key)> view_key;
};

class WindowKeys {
public:
    // Takes the keys on `window` and the buttons and the wheel on `view`,
    // and lays the find bar over the page in `overlay`.
    WindowKeys(GtkWindow* window, WebKitWebView* view, GtkOverlay* overlay, WindowKeyHooks hooks);
    ~WindowKeys();

    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

private:
    void print();
    void step_history(bool back);
    void view_key(shell::ViewKey key);

    static gboolean on_key(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                           gpointer self);
    static gboolean on_view_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);

    GtkWindow* window_;    // weak: the window outlives this object
    WebKitWebView* view_;  // the window's
    WindowKeyHooks hooks_;
    GtkEventController* keys_ = nullptr;      // owned by the window
    GtkEventController* pointer_ = nullptr;   // owned by the view
    FindBar find_bar_;
    shell::WheelZoom wheel_;
};

}  // namespace velvinor::gtk
