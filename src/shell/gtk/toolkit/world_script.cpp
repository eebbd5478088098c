#include "shell/gtk/toolkit/world_script.hpp"

#include <string>

namespace velvinor::gtk {

Result<std::unique_ptr<WorldScript>> WorldScript::install(WebKitWebView* view, const char* source, const char* world,
                                                          const char* handler, Replies replies, GCallback on_message,
                                                          gpointer data, std::string_view what) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    std::unique_ptr<WorldScript> script(new WorldScript(manager, world, handler));
    const bool with_reply = replies == Replies::expected;
    const std::string signal =
        std::string(with_reply ? "script-message-with-reply-received::" : "script-message-received::") + handler;
    script->message_signal_ = g_signal_connect(manager, signal.c_str(), on_message, data);
    const gboolean registered =
        with_reply ? webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world)
                   : webkit_user_content_manager_register_script_message_handler(manager, handler, world);
    if (!registered) return Error{"the web view already has " + std::string(what)};
    script->registered_ = true;
    script->script_.reset(webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                           nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script->script_.get());
    return script;
}

WorldScript::~WorldScript() {
    WebKitUserContentManager* manager = manager_.get();
    if (script_) webkit_user_content_manager_remove_script(manager, script_.get());
    if (registered_) webkit_user_content_manager_unregister_script_message_handler(manager, handler_, world_);
    if (message_signal_ != 0) g_signal_handler_disconnect(manager, message_signal_);
}

std::string_view view_of(const BytesPtr& bytes) {
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes.get(), &size);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

BytesPtr string_member(JSCValue* message, const char* name) {
    auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_string(member.get())) return nullptr;
    return BytesPtr(jsc_value_to_string_as_bytes(member.get()));
}

}  // namespace velvinor::gtk
