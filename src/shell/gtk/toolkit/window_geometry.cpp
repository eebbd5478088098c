#include "shell/gtk/toolkit/window_geometry.hpp"

#include <utility>

#include "shell/gtk/glib_handles.hpp"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

namespace velvinor::gtk {
namespace {

// A resize drag or a maximize animation reports many sizes; the last one
// that stands this long is the one kept.
constexpr guint settle_ms = 500;

// What the window adds around `content` in one direction: frame, border,
// and a titlebar when one is shown.
int extent_around(GtkWindow* window, GtkWidget* content, GtkOrientation orientation) {
    int window_minimum = 0;
    int content_minimum = 0;
    gtk_widget_measure(GTK_WIDGET(window), orientation, -1, &window_minimum, nullptr, nullptr, nullptr);
    gtk_widget_measure(content, orientation, -1, &content_minimum, nullptr, nullptr, nullptr);
    return window_minimum > content_minimum ? window_minimum - content_minimum : 0;
}

shell::ScreenRect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

// Each monitor's work area (its whole area where the windowing system
// tells none), the primary monitor first.
shell::ScreenFacts screen_facts(GdkDisplay* display) {
    shell::ScreenFacts facts;
    const bool x11 = GDK_IS_X11_DISPLAY(display);
    facts.can_place = x11;
    GdkMonitor* primary = x11 ? gdk_x11_display_get_primary_monitor(display) : nullptr;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area{};
        if (x11) {
            gdk_x11_monitor_get_workarea(monitor, &area);
        } else {
            gdk_monitor_get_geometry(monitor, &area);
        }
        if (monitor == primary) {
            facts.work_areas.insert(facts.work_areas.begin(), rect_of(area));
        } else {
            facts.work_areas.push_back(rect_of(area));
        }
        g_object_unref(monitor);
    }
    return facts;
}

// The window manager's frame around the X window, from _NET_FRAME_EXTENTS
// (left, right, top, bottom); none where it draws none.
void frame_extents(Display* xdisplay, Window xid, long& left, long& top) {
    left = 0;
    top = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(xdisplay, "_NET_FRAME_EXTENTS", True);
    if (extents == 0 || XGetWindowProperty(xdisplay, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                           &after, &data) != Success) {
        return;
    }
    if (type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
        const auto* values = reinterpret_cast<const long*>(data);
        left = values[0];
        top = values[2];
    }
    if (data != nullptr) XFree(data);
}

}  // namespace

WindowGeometryKeeper::WindowGeometryKeeper(GtkWindow* window, GtkWidget* content,
                                           const shell::WindowSettings& settings)
    : window_(window), content_(GObjectPtr<GtkWidget>::ref(content)), keep_(settings.keep_geometry) {
    shell::WindowGeometry wanted;
    wanted.width = settings.inner_size.width;
    wanted.height = settings.inner_size.height;
    if (settings.restore_geometry) wanted = settings.restore_geometry(screen_facts(gtk_widget_get_display(content)));

    // The default size counts whatever GTK draws around the content (under
    // X11 without a compositor, a 5 px solid frame), while the size asked
    // for is the view's. GTK picks its frame when the window is realized,
    // so the frame is measured then and added; the size takes effect at
    // present, and is the one an unmaximized window comes back to.
    gtk_window_set_default_size(window, wanted.width + extent_around(window, content, GTK_ORIENTATION_HORIZONTAL),
                                wanted.height + extent_around(window, content, GTK_ORIENTATION_VERTICAL));
    if (wanted.maximized) gtk_window_maximize(window);
    if (wanted.full_screen) gtk_window_fullscreen(window);
    place_ = wanted.position;
    last_ = wanted;
    placed_by_system_ = !wanted.position;

    g_signal_connect(window, "map", G_CALLBACK(&WindowGeometryKeeper::on_map), this);
    if (!keep_) return;
    surface_ = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface_ != nullptr) {
        g_signal_connect(surface_, "notify::width", G_CALLBACK(&WindowGeometryKeeper::on_changed), this);
        g_signal_connect(surface_, "notify::height", G_CALLBACK(&WindowGeometryKeeper::on_changed), this);
    }
    g_signal_connect(window, "notify::maximized", G_CALLBACK(&WindowGeometryKeeper::on_changed), this);
    g_signal_connect(window, "notify::fullscreened", G_CALLBACK(&WindowGeometryKeeper::on_changed), this);
    g_signal_connect(window, "close-request", G_CALLBACK(&WindowGeometryKeeper::on_close_request), this);
    // Before the surface goes: the last word on where the window was.
    g_signal_connect(window, "unrealize", G_CALLBACK(&WindowGeometryKeeper::on_unrealize), this);
}

WindowGeometryKeeper::~WindowGeometryKeeper() { detach(); }

void WindowGeometryKeeper::detach() {
    if (settle_timer_ != 0) g_source_remove(settle_timer_);
    settle_timer_ = 0;
    if (surface_ != nullptr) g_signal_handlers_disconnect_by_data(surface_, this);
    surface_ = nullptr;
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    window_ = nullptr;
}

void WindowGeometryKeeper::changed() {
    if (settle_timer_ != 0) g_source_remove(settle_timer_);
    settle_timer_ = g_timeout_add(settle_ms, &WindowGeometryKeeper::on_settled, this);
}

void WindowGeometryKeeper::keep() {
    if (settle_timer_ != 0) g_source_remove(settle_timer_);
    settle_timer_ = 0;
    // Also on the way out, when the window is no longer mapped: what it
    // showed last is what it keeps.
    if (window_ == nullptr || !keep_ || !shown_) return;
    shell::WindowGeometry now;
    now.maximized = gtk_window_is_maximized(window_);
    now.full_screen = gtk_window_is_fullscreen(window_);
    // A maximized or full-screen size is not the window's own; the program
    // keeps the one before.
    if (!now.maximized && !now.full_screen) {
        now.width = gtk_widget_get_width(content_.get());
        now.height = gtk_widget_get_height(content_.get());
        now.position = position();
    }
    // Where the window manager put a window that came back without a
    // place is its choice, not the user's.
    if (std::exchange(placed_by_system_, false)) last_.position = now.position;
    // Only what changed since the window came back is news.
    if (now == last_) return;
    last_ = now;
    keep_(now);
}

std::optional<shell::ScreenPoint> WindowGeometryKeeper::position() const {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(xdisplay, xid, DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child)) return std::nullopt;
    long left = 0;
    long top = 0;
    frame_extents(xdisplay, xid, left, top);
    // X11 counts device pixels; the screens' areas are in the toolkit's.
    const int scale = gdk_surface_get_scale_factor(surface);
    return shell::ScreenPoint{static_cast<int>((x - left) / scale), static_cast<int>((y - top) / scale)};
}

void WindowGeometryKeeper::on_changed(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowGeometryKeeper*>(self)->changed();
}

gboolean WindowGeometryKeeper::on_settled(gpointer self) {
    auto& keeper = *static_cast<WindowGeometryKeeper*>(self);
    keeper.settle_timer_ = 0;
    keeper.keep();
    return G_SOURCE_REMOVE;
}

gboolean WindowGeometryKeeper::on_close_request(GtkWindow*, gpointer self) {
    static_cast<WindowGeometryKeeper*>(self)->keep();
    return FALSE;
}

void WindowGeometryKeeper::on_unrealize(GtkWidget*, gpointer self) {
    auto& keeper = *static_cast<WindowGeometryKeeper*>(self);
    keeper.keep();
    // The surface goes now.
    if (keeper.surface_ != nullptr) g_signal_handlers_disconnect_by_data(keeper.surface_, self);
    keeper.surface_ = nullptr;
}

void WindowGeometryKeeper::on_map(GtkWidget* window, gpointer self) {
    auto& keeper = *static_cast<WindowGeometryKeeper*>(self);
    keeper.shown_ = true;
    const std::optional<shell::ScreenPoint> place = std::exchange(keeper.place_, std::nullopt);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!place || surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
    // GTK 4 has no way to place a toplevel. Asked after the map, the window
    // manager moves the frame's corner there (ICCCM, north-west gravity).
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const int scale = gdk_surface_get_scale_factor(surface);
    XMoveWindow(xdisplay, gdk_x11_surface_get_xid(surface), place->x * scale, place->y * scale);
    XFlush(xdisplay);
}

}  // namespace velvinor::gtk
