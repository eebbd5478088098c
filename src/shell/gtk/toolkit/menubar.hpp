// The menu bar on the Linux desktop, and what its standard items do there.
// Part of the GTK module.
//
// Linux has no menu bar outside the window, and a bar across the window
// would push the page down, which spans the whole window under window
// controls that float over its top-left corner. So the bar becomes one
// small round button beside those controls, drawn like them, floating over
// the page the way a transparent title bar does elsewhere. It opens a
// popover holding the whole bar: one nested submenu per submenu of the bar,
// titled as in the bar. F10 opens it, as F10 opens a menu bar in GTK. The
// items' keys work without opening it, also while the page has the keyboard
// focus: the program's keys and those of quitting, closing and full screen
// are taken before the web view sees them; the editing keys only when the
// page and the web view have left them alone.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/ui_backend.hpp"
#include "util/result.hpp"

namespace velvinor::gtk {

struct AboutInfo {
    std::string program_name;
    std::string version;
    std::string logo_icon_name;
};

// The standard items' work on the main window. It exists before the window
// does (the bar is built first), is given the window once there is one and
// lets go of it by itself when the window is destroyed. Until then, and
// after, every action but quit does nothing. Main thread.
class GtkStandardActions final : public StandardActions {
public:
    // `quit` ends the application when there is no window to close first;
    // it is the application's to give.
    GtkStandardActions(AboutInfo about, std::function<void()> quit);
    ~GtkStandardActions() override;

    GtkStandardActions(const GtkStandardActions&) = delete;
    GtkStandardActions& operator=(const GtkStandardActions&) = delete;

    // `view` is the window's page, which receives the editing commands.
    void attach(GtkWindow* window, WebKitWebView* view);

    void about() override;
    void hide() override;
    void quit() override;
    void close_window() override;
    void undo() override;
    void redo() override;
    void cut() override;
    void copy() override;
    void paste() override;
    void select_all() override;
    void toggle_fullscreen() override;
    void minimize() override;
    void toggle_maximize() override;

private:
    void detach();
    void edit(const char* command);

    AboutInfo about_;
    std::function<void()> quit_;
    // Weak pointers: cleared by GObject when the object is finalized.
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

// The menu button and the bar's keys on one window. Destroying it takes the
// keys and the actions off the window and the button out of its parent.
class WindowMenuBar {
public:
    // Puts `menu.actions` on `window` under menu_action_prefix, adds the
    // menu's shortcuts and F10 to the window, and makes the button with its
    // popover. `view` gets the keyboard focus back when the popover closes.
    // The caller places button() among the window's controls. Fails when
    // an accelerator does not parse. Main thread.
    static Result<std::unique_ptr<WindowMenuBar>> create(GtkWindow* window, WebKitWebView* view,
                                                         const MaterializedMenu& menu);
    ~WindowMenuBar();

    WindowMenuBar(const WindowMenuBar&) = delete;
    WindowMenuBar& operator=(const WindowMenuBar&) = delete;

    GtkWidget* button() const { return button_; }

    // Opens the popover, as F10 does.
    void popup();

private:
    WindowMenuBar() = default;

    GtkWindow* window_ = nullptr;  // weak
    GtkWidget* button_ = nullptr;  // strong, sunk
    std::array<GtkEventController*, 2> controllers_{};  // owned by the window
};

}  // namespace velvinor::gtk
