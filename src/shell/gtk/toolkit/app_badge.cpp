#include "shell/gtk/toolkit/app_badge.hpp"

#include <cstdio>
#include <utility>

namespace velvinor::gtk {

extern const char app_badge_page_script[];
extern const char app_badge_relay_script[];

namespace {

constexpr char app_badge_world[] = "velvinor-badge";
constexpr char app_badge_handler[] = "velvinorBadge";

// An object path of the program's own under its application id
// (com.velvinor.desktop: /com/velvinor/desktop/UnityLauncher).
std::string launcher_path(const std::string& app_id) {
    std::string path = "/";
    for (char c : app_id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        path += c == '.' ? '/' : plain ? c : '_';
    }
    return path + "/UnityLauncher";
}

}  // namespace

AppBadge::AppBadge(WebKitWebView* view, GDBusConnection* bus, shell::BadgeRules rules, const std::string& app_id)
    : view_(view),
      bus_(GObjectPtr<GDBusConnection>::ref(bus)),
      rules_(std::move(rules)),
      entry_uri_("application://" + app_id + ".desktop"),
      object_path_(launcher_path(app_id)) {}

Result<std::unique_ptr<AppBadge>> AppBadge::install(WebKitWebView* view, GDBusConnection* bus,
                                                    shell::BadgeRules rules, const std::string& app_id) {
    std::unique_ptr<AppBadge> badge(new AppBadge(view, bus, std::move(rules), app_id));
    if (!g_variant_is_object_path(badge->object_path_.c_str())) {
        return Error{"the application id \"" + app_id + "\" gives no launcher entry path"};
    }
    auto relay = WorldScript::install(view, app_badge_relay_script, app_badge_world, app_badge_handler,
                                      WorldScript::Replies::none, G_CALLBACK(&AppBadge::on_message), badge.get(),
                                      "an app badge");
    if (!relay) return relay.error();
    badge->relay_ = std::move(relay).value();
    badge->page_script_ =
        webkit_user_script_new(app_badge_page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), badge->page_script_);
    return badge;
}

AppBadge::~AppBadge() {
    relay_.reset();
    if (page_script_ != nullptr) {
        webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view_), page_script_);
        webkit_user_script_unref(page_script_);
    }
}

void AppBadge::on_message(WebKitUserContentManager*, JSCValue* message, gpointer data) {
    auto& self = *static_cast<AppBadge*>(data);
    if (!self.rules_.update || !self.bus_ || !jsc_value_is_object(message)) return;
    BytesPtr detail = string_member(message, "detail");
    BytesPtr relay_address = string_member(message, "href");
    const char* view_address = webkit_web_view_get_uri(self.view_);
    if (!detail || !relay_address || view_address == nullptr) return;
    // As for the command bridge: the relay's reading of its document's
    // address must be the view's own.
    auto update = self.rules_.update(view_of(detail), view_address, view_of(relay_address) == view_address);
    if (!update) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(update->count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(update->visible));
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(self.bus_.get(), nullptr, self.object_path_.c_str(),
                                       "com.canonical.Unity.LauncherEntry", "Update",
                                       g_variant_new("(sa{sv})", self.entry_uri_.c_str(), &properties), &error)) {
        std::fprintf(stderr, "Could not show the Velvinor unread count: %s\n", error->message);
        g_error_free(error);
    }
}

}  // namespace velvinor::gtk
