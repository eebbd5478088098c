// Turns WebKit's navigation signals into the two questions the program
// answers: "may the top frame go to this address?" and "the page wants a new
// window on this address". Toolkit module only.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace velvinor::gtk {

struct NavigationHooks {
    // False keeps the page where it is.
    std::function<bool(const std::string& uri)> allow_top_frame;
    std::function<void(const std::string& uri)> new_window_requested;
};

// Connects the handlers to `view`, with `hooks` as their data; `hooks` must
// stay alive until disconnect_navigation_filter. Main thread.
void connect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks);
void disconnect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks);

}  // namespace velvinor::gtk
