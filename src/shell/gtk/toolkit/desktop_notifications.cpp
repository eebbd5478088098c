/*
 * Answers WebKit's show-notification signal by sending what the rules accept to the desktop's
 * service as a Notify call, and brings the service's signals back to the page. Two ids are in
 * play: the page's, which is the key of shown_, and the service's, known only once Notify has been
 * answered. The rules keep the pairing, learning it through `delivered` and giving the page's id
 * back through `heard`. A notification the page closes leaves shown_ at once, while the service is
 * told from an idle callback. Callbacks hold a bare pointer to the object, so the destructor has
 * to detach or cancel them.
 */
#include "shell/gtk/toolkit/desktop_notifications.hpp"

#include <cstdio>
#include <memory>
#include <utility>

namespace velvinor::gtk {
namespace {

constexpr char service_name[] = "org.freedesktop.Notifications";
constexpr char service_path[] = "/org/freedesktop/Notifications";
constexpr char service_interface[] = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
constexpr char default_action[] = "default";
constexpr char default_action_label[] = "Открыть";

}  // namespace

// One Notify call on its way: whom its answer is for.
struct DesktopNotifications::Call {
    // Not to be touched when the call was cancelled, because the object is then gone.
    DesktopNotifications* self;
    // An id rather than the notification itself, so that on_notified can look in shown_ whether
    // the page still has it.
    std::uint64_t page_id;
};

DesktopNotifications::DesktopNotifications(WebKitWebView* view, GtkWindow* window, GDBusConnection* bus,
                                           shell::NotificationRules rules, std::string desktop_entry)
    : view_(view),
      window_(window),
      bus_(GObjectPtr<GDBusConnection>::ref(bus)),
      rules_(std::move(rules)),
      desktop_entry_(std::move(desktop_entry)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    g_signal_connect(view_, "show-notification", G_CALLBACK(&DesktopNotifications::on_show), this);
    if (bus_) {
        // The null member name takes in every signal of the interface; on_service_signal sorts
        // them by name.
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_.get(), service_name, service_interface, nullptr, service_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &DesktopNotifications::on_service_signal, this, nullptr);
    }
}

// The view must still be alive here, as its handler is taken off through the bare pointer.
DesktopNotifications::~DesktopNotifications() {
    // A pending Notify still calls on_notified later, but with a cancelled error, on which it
    // frees its Call and leaves the object alone.
    g_cancellable_cancel(cancellable_.get());
    if (flush_source_ != 0) g_source_remove(flush_source_);
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    g_signal_handlers_disconnect_by_data(view_, this);
    for (auto& [id, notification] : shown_) g_signal_handlers_disconnect_by_data(notification.get(), this);
}

// Returns TRUE on every path, which tells WebKit that the notification is dealt with and keeps its
// own delivery from running.
gboolean DesktopNotifications::on_show(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    auto& self = *static_cast<DesktopNotifications*>(data);
    const std::uint64_t page_id = webkit_notification_get_id(notification);
    // Turns a null string into an empty one. The views borrow the notification's text and are used
    // only within this call.
    auto text = [](const char* value) { return std::string_view(value != nullptr ? value : ""); };
    shell::PageNotification asked{page_id, text(webkit_notification_get_title(notification)),
                                  text(webkit_notification_get_body(notification)),
                                  text(webkit_notification_get_tag(notification)), std::nullopt};
    if (const char* address = webkit_web_view_get_uri(self.view_)) asked.document_address = address;
    // WebKitGTK 2.50 grants notifications to no frame (page_permissions.hpp):
    // one that reaches the view is its document's.
    asked.from_top_frame = true;
    shell::NotificationDelivery delivery =
        self.rules_.plan ? self.rules_.plan(asked) : shell::NotificationDelivery{};
    // Forgotten, not closed: the earlier one's "closed" signal no longer reaches on_page_closed,
    // so it is not reported as withdrawn while the new one takes its place. Zero means nothing is
    // replaced.
    if (delivery.replaced_page_id != 0) self.forget(delivery.replaced_page_id);
    if (!delivery.deliver || !self.bus_) {
        if (delivery.deliver) std::fputs("Could not show a Velvinor notification: no session bus\n", stderr);
        // "closed" is not connected yet, so closing the notification below would not tell the
        // rules; they had planned this one and must hear it here.
        if (delivery.deliver && self.rules_.withdrawn) self.rules_.withdrawn(page_id);
        webkit_notification_close(notification);
        return TRUE;
    }
    // Entered before the call goes out, because on_notified takes a missing entry to mean that the
    // notification is no longer wanted.
    self.shown_.emplace(page_id, GObjectPtr<WebKitNotification>::ref(notification));
    g_signal_connect(notification, "closed", G_CALLBACK(&DesktopNotifications::on_page_closed), data);

    // Notify takes actions as a flat list of name and label in turn, so even the default action
    // needs a label.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", default_action);
    g_variant_builder_add(&actions, "s", default_action_label);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(self.desktop_entry_.c_str()));
    // g_variant_new copies the strings, so the temporaries need only last for this statement, and
    // it uses up both builders. The final -1 leaves the time on screen to the service.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", delivery.app_name.c_str(), delivery.replaces,
                                         delivery.app_icon.c_str(), std::string(asked.title).c_str(),
                                         std::string(asked.body).c_str(), &actions, &hints, -1);
    // An answer of any type but "(u)" arrives as an error, so on_notified can unpack without
    // checking. It also frees the Call.
    g_dbus_connection_call(self.bus_.get(), service_name, service_path, service_interface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, self.cancellable_.get(),
                           &DesktopNotifications::on_notified, new Call{&self, page_id});
    return TRUE;
}

void DesktopNotifications::on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (error != nullptr) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelled) std::fprintf(stderr, "Could not show a Velvinor notification: %s\n", error->message);
        g_error_free(error);
        // The object is gone with its cancellable.
        if (cancelled) return;
        // Told here because close_for_page disconnects "closed" before it closes, so
        // on_page_closed will not report it.
        if (call->self->rules_.withdrawn) call->self->rules_.withdrawn(call->page_id);
        call->self->close_for_page(call->page_id);
        return;
    }
    guint32 service_id = 0;
    g_variant_get(answer, "(u)", &service_id);
    g_variant_unref(answer);
    DesktopNotifications& self = *call->self;
    // Say page id 7 was closed before the answer brought service id 42: the rules never learned of
    // 42, so to_close could not name it, and it is closed directly.
    if (self.shown_.count(call->page_id) == 0) {
        // The page closed it while the service was taking it.
        g_dbus_connection_call(self.bus_.get(), service_name, service_path, service_interface, "CloseNotification",
                               g_variant_new("(u)", service_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
        return;
    }
    // From now on `heard` can turn the service's id back into the page's.
    if (self.rules_.delivered) self.rules_.delivered(call->page_id, service_id);
}

void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer data) {
    auto& self = *static_cast<DesktopNotifications*>(data);
    const std::uint64_t page_id = webkit_notification_get_id(notification);
    if (self.rules_.withdrawn) self.rules_.withdrawn(page_id);
    self.forget(page_id);
    // The engine closes an earlier notification of a tag just before it
    // shows the next, in the same turn of the loop: the service closes what
    // is left once that turn is over, so that the next can take its place.
    if (self.flush_source_ == 0) self.flush_source_ = g_idle_add(&DesktopNotifications::on_flush, data);
}

gboolean DesktopNotifications::on_flush(gpointer data) {
    auto& self = *static_cast<DesktopNotifications*>(data);
    // Cleared first, so that a later closing can queue a new flush and the destructor does not
    // remove a source that has already ended.
    self.flush_source_ = 0;
    if (!self.rules_.to_close || !self.bus_) return G_SOURCE_REMOVE;
    for (std::uint32_t service_id : self.rules_.to_close()) {
        // No callback and no cancellable: the request needs nothing from this object once sent,
        // and its outcome is ignored.
        g_dbus_connection_call(self.bus_.get(), service_name, service_path, service_interface, "CloseNotification",
                               g_variant_new("(u)", service_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
}

// Drops the entry and its signal handler without closing anything or telling the rules; an unknown
// id is ignored.
void DesktopNotifications::forget(std::uint64_t page_id) {
    auto found = shown_.find(page_id);
    if (found == shown_.end()) return;
    // Moved out before the erase, so the notification is still held while its handler is
    // disconnected.
    GObjectPtr<WebKitNotification> notification = std::move(found->second);
    shown_.erase(found);
    g_signal_handlers_disconnect_by_data(notification.get(), this);
}

void DesktopNotifications::close_for_page(std::uint64_t page_id) {
    auto found = shown_.find(page_id);
    if (found == shown_.end()) return;
    // A reference of its own, since forget gives up the one in shown_.
    GObjectPtr<WebKitNotification> notification = GObjectPtr<WebKitNotification>::ref(found->second.get());
    // Before the close, so that on_page_closed does not run and report the closing to the rules
    // again.
    forget(page_id);
    webkit_notification_close(notification.get());
}

// Checks the type of the parameters before unpacking, since g_variant_get requires a matching
// format. Other signals fall through unheeded. The service may also signal about other programs'
// notifications, for which `heard` can give no page id.
void DesktopNotifications::on_service_signal(GDBusConnection*, const char*, const char*, const char*,
                                             const char* signal, GVariant* parameters, gpointer data) {
    auto& self = *static_cast<DesktopNotifications*>(data);
    const std::string_view name(signal);
    if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 service_id = 0;
        const char* token = nullptr;
        // The "&s" format lends the string out of `parameters`, so it is not freed.
        g_variant_get(parameters, "(u&s)", &service_id, &token);
        // The token that lets the window come forward on the desktop's
        // terms, sent just before the click itself.
        if (self.window_ != nullptr && token != nullptr && *token != '\0') {
            gtk_window_set_startup_id(self.window_, token);
        }
        return;
    }
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 service_id = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &service_id, &action);
        if (std::string_view(action) != default_action || !self.rules_.heard) return;
        auto page_id = self.rules_.heard(service_id, shell::NotificationSignal::clicked);
        if (!page_id) return;
        // The page may have closed it in the meantime; the click then neither raises the window
        // nor reaches the page.
        auto found = self.shown_.find(*page_id);
        if (found == self.shown_.end()) return;
        // The window comes forward before the page hears of the click.
        if (self.window_ != nullptr) {
            gtk_window_unminimize(self.window_);
            gtk_window_present(self.window_);
            gtk_widget_grab_focus(GTK_WIDGET(self.view_));
        }
        webkit_notification_clicked(found->second.get());
        return;
    }
    if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 service_id = 0;
        guint32 reason = 0;
        // Unpacked only because the format calls for it; whatever the reason, the page's
        // notification is closed.
        g_variant_get(parameters, "(uu)", &service_id, &reason);
        if (!self.rules_.heard) return;
        if (auto page_id = self.rules_.heard(service_id, shell::NotificationSignal::closed)) {
            self.close_for_page(*page_id);
        }
    }
}

}  // namespace velvinor::gtk
