// The unread count the page shows on the launcher or the Dock with
// navigator.setAppBadge(n) and clearAppBadge(), decided once for every
// backend. The page-start script converts the page's value as the standard
// does (a whole number from 0 to 2^53 - 1, anything else a TypeError in the
// page) and sends the number's decimal digits, or "flag" for a badge
// without a number; 0 and clearAppBadge() clear it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/page_permissions.hpp"
#include "url/url.hpp"

namespace velvinor {

inline constexpr std::int64_t max_badge_count = 9007199254740991;  // 2^53 - 1

// The update for one message of the page's script; none for a text the
// script never sends.
std::optional<shell::BadgeUpdate> parse_badge_message(std::string_view message);

// As parse_badge_message, for the top frame of a document of `app_origin`
// only.
std::optional<shell::BadgeUpdate> badge_update(std::string_view message, std::string_view document_address,
                                               bool from_top_frame, const url::Origin& app_origin);

shell::BadgeRules badge_rules(url::Origin app_origin);

}  // namespace velvinor
