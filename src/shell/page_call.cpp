#include "shell/page_call.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "url/url.hpp"

namespace velvinor::shell {
namespace {

CommandReply from_status(const Status& status) {
    return status ? CommandReply::resolve("null") : CommandReply::reject(status.error().text);
}

}  // namespace

CommandReply dispatch_page_call(const PageCall& call, App& app, Window& window, const CommandAccessCheck& access,
                                const PageCommands& commands) {
    std::optional<url::Url> address = url::Url::parse(call.document_address);
    if (!address || !access) return CommandReply::reject(refusal_text(call.command));
    if (!access(call.command, PageCaller{std::move(*address), window.label(), window.webview().label()})) {
        return CommandReply::reject(refusal_text(call.command));
    }

    if (call.command == start_dragging_command) return from_status(window.start_dragging());
    if (call.command == toggle_maximize_command) return from_status(window.toggle_maximize());

    const bool registered =
        std::find(commands.names.begin(), commands.names.end(), call.command) != commands.names.end();
    if (!registered || !commands.handler) {
        return CommandReply::reject("Command " + std::string(call.command) + " is not available in this shell");
    }
    return commands.handler(app, CommandCall{call.command, call.arguments_json, window.webview()});
}

}  // namespace velvinor::shell
