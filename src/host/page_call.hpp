// A page's native command call, from the moment a backend has read it out
// of its engine: the access decision, then the window operation or the
// program's handler. Every backend's command bridge ends here.
//
// The page reaches the bridge only through the relay script
// (command_bridge_relay.js), which the backend runs at document start in
// the top frame, in a script world of the bridge's own, and which posts
// each call to the message handler named below, in that world, as an object
// {detail, href}: the page's own JSON text {id, command, args}, untouched,
// and the relay's own reading of its document's address. A large call comes
// in pieces, which the backend joins first (call_pieces.hpp). The relay's
// promise resolves with {id, ok: true, value} or {id, ok: false, error},
// where `id` is the JSON text of the page's id; without `id` the call is
// answered to nobody.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/commands.hpp"
#include "host/platform.hpp"
#include "shell/window.hpp"

namespace velvinor::shell {

// One call as the relay posted it. The address is the document's address
// as the engine reports it, never a text the page wrote. Valid for the
// duration of the dispatch.
struct PageCall {
    // The page's JSON text, UTF-8.
    std::string_view detail;
    std::string_view document_address;
    // False when the backend found the call coming from a document other
    // than the view's; such a call is refused once its name is known.
    bool from_views_document = true;
};

// The answer to one call and whom it is for.
struct PageAnswer {
    // The page's id as the JSON text it wrote; empty when the call has no
    // id that could be answered (text that is not a JSON object, an id that
    // is neither a string nor a number), and then nobody is.
    std::string id_json;
    CommandReply reply;
};

// The refusal for a call the access check does not admit, and for a call
// that a backend finds coming from a document other than the view's: the
// page learns no more than that it may not. Inline, for backends that link
// none of the shell's code.
inline std::string refusal_text(std::string_view command) {
    return "Command " + std::string(command) + " is not allowed for this page";
}

// The most calls of one document that may wait for their answers at once,
// and the answer the relay gives at once, without posting it, to a call
// beyond them. Each posted call waits in the main thread's queue until it is
// answered, so the bound is what a hand-over or the window's own work may
// find queued ahead of it from one page; the web app's own calls, one per
// user action, never come near it. The relay writes both out as it must
// (maxCallsInFlight); a test holds them equal.
inline constexpr int max_calls_in_flight = 64;
inline constexpr std::string_view too_many_calls_text = "Too many command calls at once";

// The commands the program registered with the builder, each with its
// handler.
using PageCommands = std::map<std::string, PageCommandHandler, std::less<>>;

// Main thread, synchronously inside the bridge's dispatch. `window` shows
// the calling page. The detail is read in one parse, of which the arguments
// are handed on as the page wrote them, as a view into the parser's input:
// of a repeated member the last counts, a missing `args` is `{}`, and a
// detail that is not JSON throughout gets no answer. A call is admitted
// only when it comes from the view's document, its address parses and
// `access` allows the command for that address and the window's and
// webview's labels; nothing reads the arguments before. Admitted calls of
// the two window operations go to `window`, those of a registered name to
// the handler; an admitted name that nobody serves is rejected all the
// same. Not reentrant: the parser is kept for the next call.
PageAnswer dispatch_page_call(const PageCall& call, App& app, Window& window, const CommandAccessCheck& access,
                              const PageCommands& commands);

}  // namespace velvinor::shell
