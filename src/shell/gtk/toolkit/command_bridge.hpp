// The bridge from the page's scripts to native commands, for one web view.
//
// WebKit's reply handlers carry neither the calling frame nor its origin,
// and one registered in the page's world answers every frame, cross-origin
// iframes included. So the handler lives in a script world of the bridge's
// own, and the only script in that world is a relay injected into the top
// frame; the page reaches the relay through DOM events (protocol in
// command_bridge_relay.js). The relay sends its own document's address with
// each call; a call whose address is not the view's is marked so here, and
// refused once its name has been read.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "host/call_pieces.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/world_script.hpp"
#include "shell/commands.hpp"
#include "host/page_call.hpp"
#include "util/result.hpp"

namespace velvinor::gtk {

// The bridge's side of one call: the answer the relay's promise gets. Main
// thread, synchronously inside the signal emission.
using BridgeCallHandler = std::function<shell::PageAnswer(const shell::PageCall& call)>;

class CommandBridge {
public:
    // Main thread, before the view's first load: the relay reaches only
    // documents that start after it is installed. `handler` decides every
    // call, told whether its address matched the view's. Fails when the
    // view's user content manager already holds a handler of the bridge's
    // name.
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

    // Weak: the window owns the view. Once the view has gone, calls that
    // still arrive are refused.
    WebKitWebView* view_ = nullptr;
    BridgeCallHandler handler_;
    // The large call coming in, piece by piece.
    shell::CallPieces pieces_;
    // The relay and its handler; taken out first on the way down.
    std::unique_ptr<WorldScript> relay_;
};

}  // namespace velvinor::gtk
