#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor::shell {

// The two window operations behind the page's drag regions, which the host
// serves itself.
inline constexpr char start_dragging_command[] = "window_start_dragging";
inline constexpr char toggle_maximize_command[] = "window_toggle_maximize";

// Who calls a native command: the calling document's address as the engine
// reports it (never as the page claims it; none for content the
// application serves itself) and the labels around it.
struct PageCaller {
    std::optional<url::Url> remote_address;
    std::string window_label;
    std::string webview_label;
};

// The program's access decision for a call of `command` by `caller`; the
// shell asks it before anything of the call is read. Main thread.
using CommandAccessCheck = std::function<bool(std::string_view command, const PageCaller& caller)>;

// A page's call of a native command, after the access check passed.
struct CommandCall {
    std::string_view name;
    // The argument object as JSON text, as the page wrote it; checked to be
    // JSON, not to be an object.
    std::string_view arguments_json;
    // The calling page's webview; valid for the duration of the call.
    Webview& webview;
};

// The outcome the page's promise receives: a JSON value to resolve with, or
// a text to reject with.
struct CommandReply {
    bool ok = true;
    std::string json;  // when ok: the JSON value; else the rejection text

    static CommandReply resolve(std::string json_value) { return {true, std::move(json_value)}; }
    static CommandReply reject(std::string text) { return {false, std::move(text)}; }
};

// Runs on the main thread, synchronously inside the bridge's dispatch.
using CommandHandler = std::function<CommandReply(const CommandCall&)>;

}  // namespace velvinor::shell
