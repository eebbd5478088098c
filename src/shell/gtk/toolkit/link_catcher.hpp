// Link clicks of the top document that leave its origin, taken before the
// engine navigates, and its download links as they are clicked (the why is
// in link_catcher.js). Toolkit module only.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/toolkit/world_script.hpp"
#include "util/result.hpp"

namespace velvinor::gtk {

// The script's world and message handler; nothing else lives in either.
inline constexpr char link_catcher_world_name[] = "velvinor-links";
inline constexpr char link_catcher_handler_name[] = "velvinorLink";

// A link the user (or the page's script, when `trusted` is false) clicked
// in the top document, whose default the script cancelled.
struct CaughtLink {
    std::string uri;
    bool trusted = false;
};

struct LinkHandlers {
    // Every caught link.
    std::function<void(const CaughtLink&)> caught;
    // The address of each link with a download attribute clicked in the top
    // document (by the user or its script), before the page's handlers ran.
    std::function<void(const std::string& uri)> download_link;    // The user has clicked in the top document, on a link that leaves it
    // (its address) or on something that may hide one (none): the engine's
    // next link navigation is this click's, if the page lets it happen.
    std::function<void(std::optional<std::string> uri)> armed;
    // That click's default action is over.
    std::function<void()> disarmed;
};

class LinkCatcher {
public:
    // Main thread, before the view's first load. The handlers are called on
    // the main thread.
    static Result<std::unique_ptr<LinkCatcher>> install(WebKitWebView* view, LinkHandlers handlers);
    // Main thread. Documents loaded afterwards are no longer watched.
    ~LinkCatcher() = default;

    LinkCatcher(const LinkCatcher&) = delete;
    LinkCatcher& operator=(const LinkCatcher&) = delete;

private:
    explicit LinkCatcher(LinkHandlers handlers) : handlers_(std::move(handlers)) {}

    static void on_message(WebKitUserContentManager* manager, JSCValue* message, gpointer self);

    LinkHandlers handlers_;
    // Declared last: taken out first on the way down.
    std::unique_ptr<WorldScript> script_;
};

}  // namespace velvinor::gtk
