#include "view/view_settings.hpp"

#include <algorithm>

namespace velvinor {

std::int64_t read_zoom_percent(shell::SettingsStore& store) {
    std::int64_t stored = store.integer_for_key(zoom_percent_key);
    return stored >= min_zoom_percent && stored <= max_zoom_percent ? stored : default_zoom_percent;
}

bool read_use_new_interface(shell::SettingsStore& store) { return store.bool_for_key(use_new_interface_key); }

std::optional<std::int64_t> zoom_target(std::int64_t current, std::string_view id) {
    if (id == "zoom-in" || id == "zoom-in-equal") return std::min(current + zoom_step_percent, max_zoom_percent);
    if (id == "zoom-out") return std::max(current - zoom_step_percent, min_zoom_percent);
    if (id == "zoom-reset") return default_zoom_percent;
    return std::nullopt;
}

}  // namespace velvinor
