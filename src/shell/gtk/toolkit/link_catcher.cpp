#include "shell/gtk/toolkit/link_catcher.hpp"

#include <optional>
#include <string>
#include <utility>

namespace velvinor::gtk {

extern const char link_catcher_script[];

namespace {

std::optional<bool> boolean_member(JSCValue* message, const char* name) {
    auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_boolean(member.get())) return std::nullopt;
    return jsc_value_to_boolean(member.get()) != FALSE;
}

}  // namespace

Result<std::unique_ptr<LinkCatcher>> LinkCatcher::install(WebKitWebView* view, LinkHandlers handlers) {
    if (view == nullptr || !handlers.caught || !handlers.download_link || !handlers.armed || !handlers.disarmed) {
        return Error{"the link catcher needs a web view and its handlers"};
    }
    std::unique_ptr<LinkCatcher> catcher(new LinkCatcher(std::move(handlers)));
    auto script = WorldScript::install(view, link_catcher_script, link_catcher_world_name, link_catcher_handler_name,
                                       WorldScript::Replies::none, G_CALLBACK(on_message), catcher.get(),
                                       "a link catcher");
    if (!script) return script.error();
    catcher->script_ = std::move(script).value();
    return catcher;
}

void LinkCatcher::on_message(WebKitUserContentManager*, JSCValue* message, gpointer self) {
    // The world is ours: a message of another shape is a fault of the
    // script, and the click is dropped.
    if (!jsc_value_is_object(message)) return;
    auto& catcher = *static_cast<LinkCatcher*>(self);
    if (BytesPtr download = string_member(message, "download")) {
        catcher.handlers_.download_link(std::string(view_of(download)));
        return;
    }
    if (auto armed = boolean_member(message, "armed")) {
        if (!*armed) {
            catcher.handlers_.disarmed();
            return;
        }
        BytesPtr uri = string_member(message, "href");
        catcher.handlers_.armed(uri ? std::optional<std::string>(std::string(view_of(uri))) : std::nullopt);
        return;
    }
    BytesPtr uri = string_member(message, "href");
    auto trusted = boolean_member(message, "user");
    if (!uri || !trusted) return;
    catcher.handlers_.caught(CaughtLink{std::string(view_of(uri)), *trusted});
}

}  // namespace velvinor::gtk
