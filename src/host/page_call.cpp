#include "host/page_call.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "util/json_walk.hpp"
#include "url/url.hpp"

namespace velvinor::shell {
namespace {

namespace od = simdjson::ondemand;

CommandReply from_status(const Status& status) {
    return status ? CommandReply::resolve("null") : CommandReply::reject(status.error().text);
}

// What the detail holds, as views into the parser's input and buffers.
struct Detail {
    std::string_view id_json;
    bool command_is_string = false;
    std::string_view command;
    std::string_view arguments_json = "{}";
};

// A value checked as JSON, and its text as written. A scalar is one token;
// an object or an array reaches from its first byte to the token after it,
// where the walk over it has stopped.
std::optional<std::string_view> checked_text(od::value value, od::json_type type, od::document& document) {
    const std::string_view token = util::json::token_text(value);
    if (!util::json::skip_value(value, 2)) return std::nullopt;
    if (type != od::json_type::object && type != od::json_type::array) return token;
    const char* end = nullptr;
    if (document.current_location().get(end) || end < token.data()) return std::nullopt;
    return util::json::trim_blanks(std::string_view(token.data(), static_cast<std::size_t>(end - token.data())));
}

// One walk over the whole detail, which checks it as JSON throughout, as
// the relay's JSON.parse once did, and notes the members the call needs; of
// a repeated member the last counts, as it does there. Nothing in the
// arguments is looked at beyond their being JSON.
std::optional<Detail> read_detail(util::json::ReusableParser& parser, std::string_view text) {
    od::document document;
    od::object root;
    if (parser.iterate(text).get(document) || document.get_object().get(root)) return std::nullopt;
    Detail detail;
    bool id_usable = false;
    for (auto member : root) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key)) return std::nullopt;
        od::value value = field.value();
        od::json_type type;
        if (value.type().get(type)) return std::nullopt;
        if (key == "id") {
            // Taken as written; the relay reads it back with JSON.parse.
            id_usable = type == od::json_type::string || type == od::json_type::number;
            auto written = checked_text(value, type, document);
            if (!written) return std::nullopt;
            detail.id_json = *written;
        } else if (key == "command") {
            detail.command_is_string = type == od::json_type::string;
            if (detail.command_is_string) {
                if (value.get_string().get(detail.command)) return std::nullopt;
            } else if (!util::json::skip_value(value, 2)) {
                return std::nullopt;
            }
        } else if (key == "args") {
            auto written = checked_text(value, type, document);
            if (!written) return std::nullopt;
            detail.arguments_json = *written;
        } else if (!util::json::skip_value(value, 2)) {
            return std::nullopt;
        }
    }
    // Past the root object there must be nothing but blanks.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    if (!id_usable) return std::nullopt;
    return detail;
}

CommandReply dispatch(const Detail& detail, const PageCall& call, App& app, Window& window,
                      const CommandAccessCheck& access, const PageCommands& commands) {
    if (!detail.command_is_string) return CommandReply::reject("The command name must be a string");
    const std::string_view command = detail.command;
    if (!call.from_views_document) return CommandReply::reject(refusal_text(command));

    std::optional<url::Url> address = url::Url::parse(call.document_address);
    if (!address || !access) return CommandReply::reject(refusal_text(command));
    if (!access(command, PageCaller{std::move(address), window.label(), window.webview().label()})) {
        return CommandReply::reject(refusal_text(command));
    }

    if (command == start_dragging_command) return from_status(window.start_dragging());
    if (command == toggle_maximize_command) return from_status(window.toggle_maximize());

    const auto registered = commands.find(command);
    if (registered == commands.end() || !registered->second) {
        return CommandReply::reject("Command " + std::string(command) + " is not available in this shell");
    }
    return registered->second(app, CommandCall{command, detail.arguments_json, window.webview()});
}

}  // namespace

PageAnswer dispatch_page_call(const PageCall& call, App& app, Window& window, const CommandAccessCheck& access,
                              const PageCommands& commands) {
    // Kept from call to call, so that a table copy after the first costs
    // no fresh memory for its parse.
    static util::json::ReusableParser parser;
    std::optional<Detail> detail = read_detail(parser, call.detail);
    if (!detail) return PageAnswer{};
    PageAnswer answer;
    answer.id_json = std::string(detail->id_json);
    // Nothing unwinds into the backend, and the page hears of a failure.
    try {
        answer.reply = dispatch(*detail, call, app, window, access, commands);
    } catch (const std::exception& error) {
        answer.reply = CommandReply::reject(std::string("The command failed: ") + error.what());
    } catch (...) {
        answer.reply = CommandReply::reject("The command failed");
    }
    return answer;
}

}  // namespace velvinor::shell
