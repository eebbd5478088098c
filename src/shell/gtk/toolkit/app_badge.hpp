// The unread count of the page on the desktop's launcher: the page's
// navigator.setAppBadge()/clearAppBadge() (app_badge_page.js, in the top
// frame) reach the window's rules through a relay of their own world, and
// the count goes out as the launcher entry signal that docks and panels
// read (com.canonical.Unity.LauncherEntry.Update on the session bus).
// Toolkit module only.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/world_script.hpp"
#include "shell/page_permissions.hpp"

namespace velvinor::gtk {

class AppBadge {
public:
    // Main thread, before the view's first load. Without a bus the page's
    // calls change nothing.
    static Result<std::unique_ptr<AppBadge>> install(WebKitWebView* view, GDBusConnection* bus,
                                                     shell::BadgeRules rules, const std::string& app_id);
    AppBadge(const AppBadge&) = delete;
    AppBadge& operator=(const AppBadge&) = delete;
    ~AppBadge();

private:
    AppBadge(WebKitWebView* view, GDBusConnection* bus, shell::BadgeRules rules, const std::string& app_id);
    static void on_message(WebKitUserContentManager* manager, JSCValue* message, gpointer self);

    WebKitWebView* view_;
    GObjectPtr<GDBusConnection> bus_;
    shell::BadgeRules rules_;
    std::string entry_uri_;
    std::string object_path_;
    std::unique_ptr<WorldScript> relay_;
    WebKitUserScript* page_script_ = nullptr;
};

}  // namespace velvinor::gtk
