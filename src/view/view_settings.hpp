#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/settings_store.hpp"

namespace velvinor {

inline constexpr char zoom_percent_key[] = "InterfaceZoomPercent";
inline constexpr char use_new_interface_key[] = "UseNewInterface";

inline constexpr std::int64_t min_zoom_percent = 75;
inline constexpr std::int64_t max_zoom_percent = 150;
inline constexpr std::int64_t default_zoom_percent = 100;
inline constexpr std::int64_t zoom_step_percent = 10;

// The stored zoom when it lies within 75..150, else 100.
std::int64_t read_zoom_percent(shell::SettingsStore& store);

bool read_use_new_interface(shell::SettingsStore& store);

// The new percent when `id` is one of the four zoom items.
std::optional<std::int64_t> zoom_target(std::int64_t current, std::string_view id);

inline double zoom_factor(std::int64_t percent) { return static_cast<double>(percent) / 100.0; }

}  // namespace velvinor
