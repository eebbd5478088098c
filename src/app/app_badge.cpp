#include "app/app_badge.hpp"

#include "app/permissions.hpp"

namespace velvinor {

std::optional<shell::BadgeUpdate> parse_badge_message(std::string_view message) {
    // The launcher entry shows numbers only: a flag badge has no form there.
    if (message == "flag") return shell::BadgeUpdate{0, false};
    // The script writes the number as JavaScript does: no sign, no leading
    // zero, at most sixteen digits.
    if (message.empty() || message.size() > 16 || (message.size() > 1 && message[0] == '0')) return std::nullopt;
    std::int64_t count = 0;
    for (char c : message) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + (c - '0');
    }
    if (count > max_badge_count) return std::nullopt;
    return shell::BadgeUpdate{count, count > 0};
}

std::optional<shell::BadgeUpdate> badge_update(std::string_view message, std::string_view document_address,
                                               bool from_top_frame, const url::Origin& app_origin) {
    if (!from_app_top_document(from_top_frame, document_address, app_origin)) return std::nullopt;
    return parse_badge_message(message);
}

shell::BadgeRules badge_rules(url::Origin app_origin) {
    return shell::BadgeRules{[app_origin](std::string_view message, std::string_view document_address,
                                          bool from_top_frame) {
        return badge_update(message, document_address, from_top_frame, app_origin);
    }};
}

}  // namespace velvinor
