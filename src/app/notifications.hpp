// The page's notifications on their way to the desktop's notification
// service and back, written once for every backend: which go out, which
// earlier one a tag replaces, and which of the service's signals the page
// hears. A page hears `show` when the service has taken a notification,
// `click` for each click while it is shown, then `close` once (the service
// closed it, or the page did); nothing after that. A notification with the
// tag of an earlier one takes its place on the desktop: in place, when it
// comes while the earlier is shown or was withdrawn only a moment before (an
// engine that closes the earlier one itself, as WebKitGTK does, withdraws it
// just before it shows the next).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/page_permissions.hpp"
#include "url/url.hpp"

namespace velvinor {

// What the service shows as the sender: the program's name and the icon
// of its desktop entry.
inline constexpr char notification_app_name[] = "Velvinor";
inline constexpr char notification_app_icon[] = "velvinor";

class NotificationLedger {
public:
    // `allowed`: the user lets the app show notifications now.
    shell::NotificationDelivery plan(const shell::PageNotification& notification, bool allowed);
    void delivered(std::uint64_t page_id, std::uint32_t service_id);
    void withdrawn(std::uint64_t page_id);
    // The service's numbers of the notifications withdrawn since the last
    // call that no later one of their tag took the place of.
    std::vector<std::uint32_t> to_close();
    std::optional<std::uint64_t> heard(std::uint32_t service_id, shell::NotificationSignal signal);

    // The notifications shown now.
    std::size_t live() const { return live_.size(); }

private:
    struct Live {
        std::uint64_t page_id = 0;
        std::uint32_t service_id = 0;
        std::string tag;
    };
    // Planned and not yet taken by the service: their tags already count.
    std::vector<Live> live_;
    // Withdrawn, and not yet closed at the service.
    std::vector<Live> released_;
};

// Whether the notification comes from the top frame of a document of
// `app_origin`, the only one that may show any.
bool may_notify(const shell::PageNotification& notification, const url::Origin& app_origin);

// The window's rules over a ledger of its own; `allowed` (the user's answer)
// is asked for each notification that may_notify lets through.
shell::NotificationRules notification_rules(url::Origin app_origin, std::function<bool()> allowed);

}  // namespace velvinor
