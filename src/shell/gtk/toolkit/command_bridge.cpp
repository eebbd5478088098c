#include "shell/gtk/toolkit/command_bridge.hpp"

#include "shell/gtk/toolkit/free_memory.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velvinor::gtk {

namespace {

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
    if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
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
    BytesPtr relay_address = detail ? string_member(message, "href") : nullptr;
    shell::BridgeMessage read;
    if (detail) {
        read.detail = view_of(detail);
        read.place = piece_place(message);
    }
    // The engine's own address of the view's document. The relay's reading
    // of its document's address must be that text exactly: while a load is
    // in flight the view already reports the address being loaded, so the
    // outgoing document can no longer call.
    const char* view_address = bridge->view_ != nullptr ? webkit_web_view_get_uri(bridge->view_) : nullptr;
    if (relay_address && view_address != nullptr) {
        read.document_address = std::string_view(view_address);
        read.from_top_frame = view_of(relay_address) == view_address;
    } else if (relay_address) {
        read.document_address = view_of(relay_address);
    }
    const std::string answer = bridge->handler_(read);
    GObjectPtr<JSCValue> value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context, answer.c_str()));
    if (jsc_context_get_exception(context) != nullptr || !value) {
        jsc_context_clear_exception(context);
        value = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(context));
    }
    webkit_script_message_reply_return_value(reply, value.get());
    if (bridge->free_memory_.answered(read.detail ? read.detail->size() : 0)) {
        bridge->quiet_timer_ = g_timeout_add(shell::FreeMemoryReturn::quiet_ms, &CommandBridge::on_quiet, bridge);
    }
    return TRUE;
}

gboolean CommandBridge::on_quiet(gpointer self) {
    auto* bridge = static_cast<CommandBridge*>(self);
    if (bridge->free_memory_.waited() == shell::FreeMemoryReturn::AfterWait::wait_again) return G_SOURCE_CONTINUE;
    bridge->quiet_timer_ = 0;
    return_free_memory();
    return G_SOURCE_REMOVE;
}

}  // namespace velvinor::gtk
