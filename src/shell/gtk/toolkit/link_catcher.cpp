#include "shell/gtk/toolkit/link_catcher.hpp"

#include <optional>
#include <string>
#include <utility>

namespace velvinor::gtk {

extern const char link_catcher_script[];

namespace {

// A member of the script's message; the world is ours, so a member of
// another type is a fault of the script, and the click is dropped.
std::optional<std::string> string_member(JSCValue* message, const char* name) {
    auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_string(member.get())) return std::nullopt;
    char* text = jsc_value_to_string(member.get());
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

std::optional<bool> boolean_member(JSCValue* message, const char* name) {
    auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_boolean(member.get())) return std::nullopt;
    return jsc_value_to_boolean(member.get()) != FALSE;
}

}  // namespace

Result<std::unique_ptr<LinkCatcher>> LinkCatcher::install(WebKitWebView* view,
                                                          std::function<void(const CaughtLink&)> handler) {
    if (view == nullptr || !handler) return Error{"the link catcher needs a web view and a handler"};
    std::unique_ptr<LinkCatcher> catcher(new LinkCatcher(std::move(handler)));
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    catcher->manager_ = GObjectPtr<WebKitUserContentManager>::ref(manager);

    const std::string signal = std::string("script-message-received::") + link_catcher_handler_name;
    catcher->message_signal_ = g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), catcher.get());
    if (!webkit_user_content_manager_register_script_message_handler(manager, link_catcher_handler_name,
                                                                     link_catcher_world_name)) {
        return Error{"the web view already has a link catcher"};
    }
    catcher->registered_ = true;
    catcher->script_.reset(webkit_user_script_new_for_world(link_catcher_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                            link_catcher_world_name, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, catcher->script_.get());
    return catcher;
}

LinkCatcher::~LinkCatcher() {
    WebKitUserContentManager* manager = manager_.get();
    if (script_) webkit_user_content_manager_remove_script(manager, script_.get());
    if (registered_) {
        webkit_user_content_manager_unregister_script_message_handler(manager, link_catcher_handler_name,
                                                                      link_catcher_world_name);
    }
    if (message_signal_ != 0) g_signal_handler_disconnect(manager, message_signal_);
}

void LinkCatcher::on_message(WebKitUserContentManager*, JSCValue* message, gpointer self) {
    if (!jsc_value_is_object(message)) return;
    auto uri = string_member(message, "href");
    auto trusted = boolean_member(message, "user");
    if (!uri || !trusted) return;
    static_cast<LinkCatcher*>(self)->handler_(CaughtLink{std::move(*uri), *trusted});
}

}  // namespace velvinor::gtk
