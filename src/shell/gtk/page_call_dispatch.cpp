#include "shell/gtk/page_call_dispatch.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "commands/access_table.hpp"
#include "url/url.hpp"

namespace velvinor::gtk {

namespace {

shell::CommandReply from_status(const Status& status) {
    return status ? shell::CommandReply::resolve("null") : shell::CommandReply::reject(status.error().text);
}

}  // namespace

shell::CommandReply dispatch_page_call(const PageCall& call, shell::App& app, shell::Window& window,
                                       const PageCommands& commands) {
    std::optional<url::Url> address = url::Url::parse(call.document_address);
    if (!address) return shell::CommandReply::reject(refusal_text(call.command));

    // The application serves no content of its own, so every caller is a
    // remote page.
    Caller caller{std::move(address), window.label(), window.webview().label()};
    if (!is_command_allowed(app.context().access_table, call.command, caller)) {
        return shell::CommandReply::reject(refusal_text(call.command));
    }

    if (call.command == start_dragging_command) return from_status(window.start_dragging());
    if (call.command == toggle_maximize_command) return from_status(window.toggle_maximize());

    const bool registered = std::find(commands.names.begin(), commands.names.end(), call.command) !=
                            commands.names.end();
    if (!registered || !commands.handler) {
        return shell::CommandReply::reject("Command " + std::string(call.command) +
                                           " is not available in this shell");
    }
    return commands.handler(app, shell::CommandCall{call.command, call.arguments_json, window.webview()});
}

}  // namespace velvinor::gtk
