#include "app/notifications.hpp"

#include <algorithm>
#include <memory>

#include "app/permissions.hpp"

namespace velvinor {

shell::NotificationDelivery NotificationLedger::plan(const shell::PageNotification& notification, bool allowed) {
    shell::NotificationDelivery delivery;
    if (!allowed) return delivery;
    delivery.deliver = true;
    delivery.app_name = notification_app_name;
    delivery.app_icon = notification_app_icon;
    if (!notification.tag.empty()) {
        auto same_tag = std::find_if(live_.begin(), live_.end(),
                                     [&](const Live& live) { return live.tag == notification.tag; });
        if (same_tag != live_.end()) {
            delivery.replaces = same_tag->service_id;
            delivery.replaced_page_id = same_tag->page_id;
            live_.erase(same_tag);
        } else {
            auto released = std::find_if(released_.begin(), released_.end(), [&](const Live& live) {
                return live.tag == notification.tag && live.service_id != 0;
            });
            if (released != released_.end()) {
                delivery.replaces = released->service_id;
                released_.erase(released);
            }
        }
    }
    live_.push_back(Live{notification.id, 0, std::string(notification.tag)});
    return delivery;
}

void NotificationLedger::delivered(std::uint64_t page_id, std::uint32_t service_id) {
    auto found = std::find_if(live_.begin(), live_.end(), [&](const Live& live) { return live.page_id == page_id; });
    if (found == live_.end() || service_id == 0) return;
    // A service that replaced in place answers with the earlier number; any
    // other entry that still holds it is gone from the desktop.
    std::erase_if(live_, [&](const Live& live) { return live.service_id == service_id && live.page_id != page_id; });
    std::erase_if(released_, [&](const Live& live) { return live.service_id == service_id; });
    found = std::find_if(live_.begin(), live_.end(), [&](const Live& live) { return live.page_id == page_id; });
    found->service_id = service_id;
}

void NotificationLedger::withdrawn(std::uint64_t page_id) {
    auto found = std::find_if(live_.begin(), live_.end(), [&](const Live& live) { return live.page_id == page_id; });
    if (found == live_.end()) return;
    if (found->service_id != 0) released_.push_back(std::move(*found));
    live_.erase(found);
}

std::vector<std::uint32_t> NotificationLedger::to_close() {
    std::vector<std::uint32_t> closing;
    for (const Live& released : released_) closing.push_back(released.service_id);
    released_.clear();
    return closing;
}

std::optional<std::uint64_t> NotificationLedger::heard(std::uint32_t service_id, shell::NotificationSignal signal) {
    if (service_id == 0) return std::nullopt;
    auto found =
        std::find_if(live_.begin(), live_.end(), [&](const Live& live) { return live.service_id == service_id; });
    if (found == live_.end()) return std::nullopt;
    const std::uint64_t page_id = found->page_id;
    if (signal == shell::NotificationSignal::closed) live_.erase(found);
    return page_id;
}

bool may_notify(const shell::PageNotification& notification, const url::Origin& app_origin) {
    return from_app_top_document(notification.from_top_frame, notification.document_address, app_origin);
}

shell::NotificationRules notification_rules(url::Origin app_origin, std::function<bool()> allowed) {
    auto ledger = std::make_shared<NotificationLedger>();
    shell::NotificationRules rules;
    rules.plan = [ledger, app_origin = std::move(app_origin),
                  allowed = std::move(allowed)](const shell::PageNotification& notification) {
        return ledger->plan(notification, may_notify(notification, app_origin) && allowed && allowed());
    };
    rules.delivered = [ledger](std::uint64_t page_id, std::uint32_t service_id) {
        ledger->delivered(page_id, service_id);
    };
    rules.withdrawn = [ledger](std::uint64_t page_id) { ledger->withdrawn(page_id); };
    rules.to_close = [ledger] { return ledger->to_close(); };
    rules.heard = [ledger](std::uint32_t service_id, shell::NotificationSignal signal) {
        return ledger->heard(service_id, signal);
    };
    return rules;
}

}  // namespace velvinor
