// Turns WebKit's navigation signals into the two questions the program
// answers: "may the top frame go to this address?" and "the page wants a new
// window on this address". Toolkit module only.
#pragma once

#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace velvinor::gtk {

// What the engine tells of a navigation, or of a request for a new window.
struct TopNavigation {
    std::string uri;
    // The engine saw a user's click or key press behind it.
    bool user_gesture = false;
    // The request's Referer, empty when it has none: the address, or the
    // origin, of the document that started it.
    std::string referrer;
};

struct NavigationHooks {
    // False keeps the page where it is.
    std::function<bool(const TopNavigation& navigation)> allow_top_frame;
    std::function<void(const TopNavigation& navigation)> new_window_requested;
    // The navigation actions of late, newest last. The later stages, which
    // see no action, find the user's part and the referrer here.
    std::deque<TopNavigation> recent;
    // Set while the user's click on a link of the top document that leaves
    // it (`uri`), or on something that may hide such a link (no `uri`), is
    // being dispatched: its link navigation is the top frame's.
    struct ArmedClick {
        std::optional<std::string> uri;
    };
    std::optional<ArmedClick> armed_click;
};

// Connects the handlers to `view`, with `hooks` as their data; `hooks` must
// stay alive until disconnect_navigation_filter. Main thread.
void connect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks);
void disconnect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks);

}  // namespace velvinor::gtk
