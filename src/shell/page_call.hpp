// A page's native command call, from the moment a backend has read it out
// of its engine: the access decision, then the window operation or the
// program's handler. Every backend's command bridge ends here.
//
// The page reaches the bridge only through the relay script
// (command_bridge_relay.js), which the backend runs at document start in
// the top frame, in a script world of the bridge's own, and which posts
// each call to the message handler named below, in that world, as an object
// {command, args, href}: the command's name, its arguments as JSON text and
// the relay's own reading of its document's address.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/commands.hpp"
#include "shell/window.hpp"

namespace velvinor::shell {

// The names under which the bridge lives in the engine; the relay script
// uses the handler's name.
inline constexpr char command_bridge_world_name[] = "velvinor-bridge";
inline constexpr char command_bridge_handler_name[] = "velvinorBridge";

// The relay script's text.
extern const char command_bridge_relay_script[];

// The two window operations behind the page's drag regions, which the shell
// serves itself.
inline constexpr char start_dragging_command[] = "window_start_dragging";
inline constexpr char toggle_maximize_command[] = "window_toggle_maximize";

// One call as the relay posted it. The address is the document's address
// as the engine reports it, never a text the page wrote. Valid for the
// duration of the dispatch.
struct PageCall {
    std::string_view command;
    std::string_view arguments_json;
    std::string_view document_address;
};

// The refusal for a call the access check does not admit, and for a call
// that a backend finds coming from a document other than the view's: the
// page learns no more than that it may not. Inline, for backends that link
// none of the shell's code.
inline std::string refusal_text(std::string_view command) {
    return "Command " + std::string(command) + " is not allowed for this page";
}

// The commands the program registered with the builder, and their handler.
struct PageCommands {
    std::vector<std::string> names;
    PageCommandHandler handler;
};

// Main thread, synchronously inside the bridge's dispatch. `window` shows
// the calling page. A call is admitted only when its address parses and
// `access` allows the command for that address and the window's and
// webview's labels. Admitted calls of the two window operations go to
// `window`, those of a registered name to the handler; an admitted name
// that nobody serves is rejected all the same.
CommandReply dispatch_page_call(const PageCall& call, App& app, Window& window, const CommandAccessCheck& access,
                                const PageCommands& commands);

}  // namespace velvinor::shell
