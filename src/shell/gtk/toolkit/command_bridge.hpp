// The bridge from the page's scripts to native commands, for one web view.
//
// WebKit's reply handlers carry neither the calling frame nor its origin,
// and one registered in the page's world answers every frame, cross-origin
// iframes included. So the handler lives in a script world of the bridge's
// own, and the only script in that world is a relay injected into the top
// frame; the page reaches the relay through DOM events (protocol in
// command_bridge_relay.js). The relay sends its own document's address with
// each call; the engine's address of the view's document counts, and a
// call whose relay saw another document (an outgoing one) is marked as not
// the view's top frame. What the call means is the host's
// (host/host.hpp, BridgeEndpoint); this side only converts.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/world_script.hpp"
#include "host/free_memory_return.hpp"
#include "host/platform.hpp"
#include "util/result.hpp"

namespace velvinor::gtk {

// One message, read out of the engine, to the JSON text of its reply. Main
// thread, synchronously inside the signal emission.
using BridgeCallHandler = std::function<std::string(const shell::BridgeMessage& message)>;

class CommandBridge {
public:
    // Main thread, before the view's first load: the relay reaches only
    // documents that start after it is installed. `handler` answers every
    // message. Fails when the view's user content manager already holds a
    // handler of the bridge's name.
    static Result<std::unique_ptr<CommandBridge>> install(WebKitWebView* view, BridgeCallHandler handler);

    // Main thread. Takes the relay and the handler out of the view again;
    // documents loaded afterwards have no bridge.
    ~CommandBridge();

    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

private:
    CommandBridge(WebKitWebView* view, BridgeCallHandler handler);

    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_quiet(gpointer self);

    // Weak: the window owns the view. Once the view has gone, calls that
    // still arrive are refused.
    WebKitWebView* view_ = nullptr;
    BridgeCallHandler handler_;
    // The relay and its handler; taken out first on the way down.
    std::unique_ptr<WorldScript> relay_;
    shell::FreeMemoryReturn free_memory_;
    guint quiet_timer_ = 0;
};

}  // namespace velvinor::gtk
