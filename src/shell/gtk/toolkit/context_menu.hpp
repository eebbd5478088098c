// The page's context menu on Linux: the engine's menu rebuilt as
// host/context_menu.hpp decides, just before it opens. Toolkit module only.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace velvinor::gtk {

// The window's part. An item of a shown menu keeps copies of the two
// actions, which may run after the window has gone (the menu closes last):
// they must not hold the window itself.
struct ContextMenuHooks {
    // The user chose "open" on the link at `uri`.
    std::function<void(const std::string& uri)> follow_link;
    // Whether the window has the View menu's refresh, and doing it.
    std::function<bool()> can_refresh;
    std::function<void()> refresh;
};

// Rebuilds every context menu of `view` before it is shown. `hooks` must
// outlive the connection; disconnect_context_menu takes it off. Main thread.
void connect_context_menu(WebKitWebView* view, ContextMenuHooks* hooks);
void disconnect_context_menu(WebKitWebView* view, ContextMenuHooks* hooks);

}  // namespace velvinor::gtk
