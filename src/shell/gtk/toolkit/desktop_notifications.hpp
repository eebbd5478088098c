// The page's notifications, shown by the desktop's notification service
// (org.freedesktop.Notifications on the session bus) on the program's
// behalf: WebKit's own delivery names the process, not the program, and
// sends no icon. The window's rules decide which go out and which earlier
// one a tag replaces; a click on one raises the window and reaches the
// page, and one the service closes is closed for the page. Toolkit module
// only.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <map>
#include <string>

#include "shell/gtk/glib_handles.hpp"
#include "shell/page_permissions.hpp"

namespace velvinor::gtk {

class DesktopNotifications {
public:
    // Main thread, before the view's first load. `bus` is the session bus
    // (null: no notification reaches the desktop, and the page hears
    // `close` for each); `desktop_entry` the program's desktop entry name.
    DesktopNotifications(WebKitWebView* view, GtkWindow* window, GDBusConnection* bus, shell::NotificationRules rules,
                         std::string desktop_entry);
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;
    ~DesktopNotifications();

private:
    struct Call;

    static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
    static void on_page_closed(WebKitNotification* notification, gpointer self);
    static void on_notified(GObject* bus, GAsyncResult* result, gpointer call);
    static void on_service_signal(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                                  const char* signal, GVariant* parameters, gpointer self);
    static gboolean on_flush(gpointer self);
    void forget(std::uint64_t page_id);
    void close_for_page(std::uint64_t page_id);

    WebKitWebView* view_;
    GtkWindow* window_;
    GObjectPtr<GDBusConnection> bus_;
    shell::NotificationRules rules_;
    std::string desktop_entry_;
    guint subscription_ = 0;
    guint flush_source_ = 0;
    // Cancelled as the object goes, so that no answer of the service comes
    // back to it.
    GObjectPtr<GCancellable> cancellable_;
    // The page's notifications that the service shows or is about to.
    std::map<std::uint64_t, GObjectPtr<WebKitNotification>> shown_;
};

}  // namespace velvinor::gtk
