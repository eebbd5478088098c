// What the page may use of the desktop beyond its document: permissions it
// asks for, the notifications it shows and the unread count on the
// launcher, as plain values. A backend reads them out of its engine and
// carries out the answers; the rules that give the answers are the
// program's (app/permissions.hpp, app/notifications.hpp, app/app_badge.hpp)
// and reach the window through its settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvinor::shell {

// What a page can ask the user to allow.
enum class PermissionKind {
    notifications,
    geolocation,
    camera,
    microphone,
    clipboard_read,
    persistent_storage,
};

// A request of the page for a permission, as the engine tells it.
struct PermissionRequest {
    PermissionKind kind = PermissionKind::notifications;
    // The address of the document that asked, as the engine writes it; none
    // when the engine tells none.
    std::optional<std::string_view> document_address;
    // The engine says the top frame asked. A backend whose engine does not
    // tell sets it only where its engine refuses every frame by itself.
    bool from_top_frame = false;
};

// What the window does with a request.
struct PermissionDecision {
    enum class Answer { grant, deny, ask };
    Answer answer = Answer::deny;
    // With Answer::ask: the question the window puts to the user, and the
    // labels of its two buttons.
    std::string question;
    std::string allow_label;
    std::string deny_label;
};

struct PermissionRules {
    // Asked on the main thread for every request of the page.
    std::function<PermissionDecision(const PermissionRequest& request)> decide;
    // Told on the main thread of the user's answer to a question; a question
    // closed without an answer is not told.
    std::function<void(PermissionKind kind, bool granted)> answered;
    // Whether notifications of the app origin are allowed now, before the
    // page has asked (a remembered answer); none while nothing is decided.
    std::function<std::optional<bool>()> notifications_allowed;
};

// A notification the page wants shown.
struct PageNotification {
    // The engine's number of the notification, unique in the run.
    std::uint64_t id = 0;
    std::string_view title;
    std::string_view body;
    std::string_view tag;
    // The address of the document that showed it; none when not told.
    std::optional<std::string_view> document_address;
    // The engine says the top frame showed it (as PermissionRequest's).
    bool from_top_frame = false;
};

// How the desktop's notification service is to show one.
struct NotificationDelivery {
    // False: the notification is not shown and the page hears `close`.
    bool deliver = false;
    std::string app_name;
    std::string app_icon;
    // The service's number of an earlier notification of the same tag that
    // this one replaces in place; 0 for none.
    std::uint32_t replaces = 0;
    // The engine's number of the notification it replaces, which the page
    // hears `close` for; 0 for none.
    std::uint64_t replaced_page_id = 0;
};

// What the service told of a notification.
enum class NotificationSignal { clicked, closed };

struct NotificationRules {
    // Asked on the main thread before a notification goes to the service.
    std::function<NotificationDelivery(const PageNotification& notification)> plan;
    // Told once the service has taken it, with the service's number.
    std::function<void(std::uint64_t page_id, std::uint32_t service_id)> delivered;
    // The page's notification was closed by the page, or by the engine for
    // one of the same tag that follows at once, or it went with its
    // document.
    std::function<void(std::uint64_t page_id)> withdrawn;
    // Asked once the engine's work of the moment is done: the service's
    // numbers of the withdrawn notifications that no other took the place
    // of, which the service is to close now.
    std::function<std::vector<std::uint32_t>()> to_close;
    // A signal of the service: the engine's number of the page's
    // notification to tell, or none when it is not one of the page's live
    // ones (the page then hears nothing).
    std::function<std::optional<std::uint64_t>(std::uint32_t service_id, NotificationSignal signal)> heard;
};

// The unread count the page asked for, read by the program.
struct BadgeUpdate {
    std::int64_t count = 0;
    bool visible = false;
};

struct BadgeRules {
    // The message text of the page's setAppBadge/clearAppBadge and the
    // address of the document it came from, as the engine reports it; the
    // update to show, or none to leave the launcher as it is.
    std::function<std::optional<BadgeUpdate>(std::string_view message, std::string_view document_address,
                                             bool from_top_frame)>
        update;
};

}  // namespace velvinor::shell
