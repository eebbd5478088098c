// The window's size, place and state across runs on the Linux desktop:
// what the program restores is applied as the window is made, and what
// the window settles on is reported back. The place only on X11, through
// the window manager (GTK 4 cannot place a toplevel; Wayland lets no
// program). Toolkit module only.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/gtk/glib_handles.hpp"
#include "shell/window.hpp"

namespace velvinor::gtk {

class WindowGeometryKeeper {
public:
    // Sizes `window` (realized, not yet shown) to the geometry
    // `settings.restore_geometry` gives, or to `settings.inner_size`, with
    // `content` the widget the size is of; maximizes it or makes it full
    // screen before it shows, and moves it to its place once it is mapped.
    // From then on reports its geometry to `settings.keep_geometry` once a
    // change has settled, and as it closes or goes. Main thread.
    WindowGeometryKeeper(GtkWindow* window, GtkWidget* content, const shell::WindowSettings& settings);
    WindowGeometryKeeper(const WindowGeometryKeeper&) = delete;
    WindowGeometryKeeper& operator=(const WindowGeometryKeeper&) = delete;
    ~WindowGeometryKeeper();

private:
    void changed();
    void keep();
    std::optional<shell::ScreenPoint> position() const;
    void detach();

    static void on_changed(GObject* object, GParamSpec* spec, gpointer self);
    static gboolean on_settled(gpointer self);
    static gboolean on_close_request(GtkWindow* window, gpointer self);
    static void on_map(GtkWidget* window, gpointer self);
    static void on_unrealize(GtkWidget* window, gpointer self);

    GtkWindow* window_ = nullptr;
    // Held: its last size is read as the window goes.
    GObjectPtr<GtkWidget> content_;
    GdkSurface* surface_ = nullptr;
    shell::GeometryKeep keep_;
    // Where to move the window once it is mapped.
    std::optional<shell::ScreenPoint> place_;
    guint settle_timer_ = 0;
    // Mapped once: there is something to keep.
    bool shown_ = false;
    // What the window came back as, then what it settled on last.
    shell::WindowGeometry last_;
    // It came back without a place, and the window manager's is not known
    // yet.
    bool placed_by_system_ = false;
};

}  // namespace velvinor::gtk
