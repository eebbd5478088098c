#include "shell/gtk/toolkit/command_bridge.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velvinor::gtk {

namespace {

GObjectPtr<JSCValue> string_value(JSCContext* context, std::string_view text) {
    BytesPtr bytes(g_bytes_new(text.data(), text.size()));
    return GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
}

// The relay's promise always resolves, with {id, ok: true, value} or
// {id, ok: false, error}; a rejected promise would reach the relay as an
// exception whose text WebKit words. Without an id the relay answers
// nobody.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const shell::PageAnswer& page_answer) {
    const shell::CommandReply& answer = page_answer.reply;
    GObjectPtr<JSCValue> envelope = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
    if (!page_answer.id_json.empty()) {
        GObjectPtr<JSCValue> id = string_value(context, page_answer.id_json);
        jsc_value_object_set_property(envelope.get(), "id", id.get());
    }
    GObjectPtr<JSCValue> payload;
    bool ok = answer.ok;
    if (ok) {
        payload = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context, answer.json.c_str()));
        if (jsc_context_get_exception(context) != nullptr || !payload) {
            jsc_context_clear_exception(context);
            ok = false;
            payload = string_value(context, "The command returned a value that is not JSON");
        }
    } else {
        payload = string_value(context, answer.json);
    }
    GObjectPtr<JSCValue> flag = GObjectPtr<JSCValue>::adopt(jsc_value_new_boolean(context, ok));
    jsc_value_object_set_property(envelope.get(), "ok", flag.get());
    jsc_value_object_set_property(envelope.get(), ok ? "value" : "error", payload.get());
    webkit_script_message_reply_return_value(reply, envelope.get());
}

// Where the message stands in its call: a `part` must be a piece number and
// a `more` a boolean, when there is one; nothing when either is not.
std::optional<shell::PiecePlace> piece_place(JSCValue* message) {
    shell::PiecePlace place;
    auto part = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "part"));
    if (part && !jsc_value_is_undefined(part.get())) {
        if (!jsc_value_is_number(part.get())) return std::nullopt;
        place.part = shell::piece_number(jsc_value_to_double(part.get()));
        if (!place.part) return std::nullopt;
    }
    auto more = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "more"));
    if (more && !jsc_value_is_undefined(more.get())) {
        if (!jsc_value_is_boolean(more.get())) return std::nullopt;
        place.more = jsc_value_to_boolean(more.get());
    }
    return place;
}

}  // namespace

CommandBridge::CommandBridge(WebKitWebView* view, BridgeCallHandler handler)
    : view_(view), handler_(std::move(handler)) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

Result<std::unique_ptr<CommandBridge>> CommandBridge::install(WebKitWebView* view, BridgeCallHandler handler) {
    if (view == nullptr || !handler) return Error{"the command bridge needs a web view and a handler"};
    std::unique_ptr<CommandBridge> bridge(new CommandBridge(view, std::move(handler)));
    auto relay = WorldScript::install(view, shell::command_bridge_relay_script, shell::command_bridge_world_name,
                                      shell::command_bridge_handler_name, WorldScript::Replies::expected,
                                      G_CALLBACK(on_message), bridge.get(), "a command bridge");
    if (!relay) return relay.error();
    bridge->relay_ = std::move(relay).value();
    return bridge;
}

CommandBridge::~CommandBridge() {
    relay_.reset();
    if (view_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self) {
    auto* bridge = static_cast<CommandBridge*>(self);
    JSCContext* context = jsc_value_get_context(message);

    // The page's text as it wrote it, or one piece of it: converting it to
    // UTF-8 is the one pass over it on this side before the parse.
    BytesPtr detail = jsc_value_is_object(message) ? string_member(message, "detail") : nullptr;
    std::optional<shell::PiecePlace> place = detail ? piece_place(message) : std::nullopt;
    BytesPtr address = place && !place->more ? string_member(message, "href") : nullptr;
    if (!place || (!place->more && !address)) {
        bridge->pieces_.drop();
        send_reply(reply, context, {{}, shell::CommandReply::reject("The command call is malformed")});
        return TRUE;
    }
    const shell::CallPieces::Joined joined = bridge->pieces_.add(*place, view_of(detail));
    if (joined.step == shell::CallPieces::Step::waiting) {
        // The relay does not look at what a piece before the last gets.
        GObjectPtr<JSCValue> null = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(context));
        webkit_script_message_reply_return_value(reply, null.get());
        return TRUE;
    }
    if (joined.step == shell::CallPieces::Step::broken) {
        send_reply(reply, context, {{}, shell::CommandReply::reject("The command call is malformed")});
        return TRUE;
    }
    shell::PageCall call{joined.text, view_of(address)};

    // Exact text comparison: both sides are the engine's own serialisation
    // of the document's address. While a load is in flight the view already
    // reports the address being loaded, so the outgoing document can no
    // longer call.
    const char* view_address = bridge->view_ != nullptr ? webkit_web_view_get_uri(bridge->view_) : nullptr;
    call.from_views_document = view_address != nullptr && call.document_address == view_address;

    shell::PageAnswer answer;
    // Nothing may unwind into the signal emission. An exception leaves no
    // id to answer to; the relay's promise settles all the same.
    try {
        answer = bridge->handler_(call);
    } catch (const std::exception& error) {
        answer = {{}, shell::CommandReply::reject(std::string("The command failed: ") + error.what())};
    } catch (...) {
        answer = {{}, shell::CommandReply::reject("The command failed")};
    }
    send_reply(reply, context, answer);
    return TRUE;
}

}  // namespace velvinor::gtk
