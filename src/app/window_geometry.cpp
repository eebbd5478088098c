#include "app/window_geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velvinor {
namespace {

// Stored numbers beyond any screen's coordinates are not a place.
constexpr std::int64_t coordinate_bound = 1 << 20;

bool fits_int(std::int64_t value) { return value > -coordinate_bound && value < coordinate_bound; }

// How much of `window` lies on `area`, as the smaller of its width and
// height on it, capped by what least_visible_part asks of that window.
bool enough_on(const shell::ScreenRect& window, const shell::ScreenRect& area) {
    const std::int64_t left = std::max(window.x, area.x);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{window.x} + window.width,
                                                      std::int64_t{area.x} + area.width);
    const std::int64_t top = std::max(window.y, area.y);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{window.y} + window.height,
                                                       std::int64_t{area.y} + area.height);
    return right - left >= std::min(window.width, least_visible_part) &&
           bottom - top >= std::min(window.height, least_visible_part);
}

std::int64_t overlap(const shell::ScreenRect& window, const shell::ScreenRect& area) {
    const std::int64_t w = std::min<std::int64_t>(std::int64_t{window.x} + window.width,
                                                  std::int64_t{area.x} + area.width) -
                           std::max(window.x, area.x);
    const std::int64_t h = std::min<std::int64_t>(std::int64_t{window.y} + window.height,
                                                  std::int64_t{area.y} + area.height) -
                           std::max(window.y, area.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Within [least, most], where `least` wins over a `most` below it.
int bounded(int value, int least, std::optional<int> most) {
    if (most && value > *most) value = *most;
    return std::max(value, least);
}

// Onto [start, start + room) for a length of `length`, where it fits.
int onto(int at, int length, int start, int room) {
    if (length >= room) return start;
    return std::clamp(at, start, start + room - length);
}

Status write_integer(shell::SettingsStore& store, const char* key, std::int64_t value) {
    if (store.integer_for_key(key) == value) return {};
    return store.set_integer(key, value);
}

Status write_bool(shell::SettingsStore& store, const char* key, bool value) {
    if (store.bool_for_key(key) == value) return {};
    return store.set_bool(key, value);
}

}  // namespace

std::optional<shell::WindowGeometry> read_window_geometry(shell::SettingsStore& store) {
    const std::int64_t width = store.integer_for_key(window_width_key);
    const std::int64_t height = store.integer_for_key(window_height_key);
    if (width <= 0 || height <= 0) return std::nullopt;
    constexpr std::int64_t largest = std::numeric_limits<int>::max();
    shell::WindowGeometry kept;
    kept.width = static_cast<int>(std::min(width, largest));
    kept.height = static_cast<int>(std::min(height, largest));
    if (store.bool_for_key(window_placed_key)) {
        const std::int64_t x = store.integer_for_key(window_x_key);
        const std::int64_t y = store.integer_for_key(window_y_key);
        if (fits_int(x) && fits_int(y)) kept.position = shell::ScreenPoint{static_cast<int>(x), static_cast<int>(y)};
    }
    kept.maximized = store.bool_for_key(window_maximized_key);
    kept.full_screen = store.bool_for_key(window_full_screen_key);
    return kept;
}

shell::WindowGeometry place_window(const std::optional<shell::WindowGeometry>& stored,
                                   const shell::ScreenFacts& facts, shell::LogicalSize default_size) {
    shell::WindowGeometry placed;
    placed.width = default_size.width;
    placed.height = default_size.height;
    if (stored) {
        placed.maximized = stored->maximized;
        placed.full_screen = stored->full_screen;
    }
    const std::optional<shell::WindowGeometry>& source = facts.kept_by_system ? facts.kept_by_system : stored;
    if (source && source->width > 0 && source->height > 0) {
        placed.width = source->width;
        placed.height = source->height;
        if (facts.can_place) placed.position = source->position;
    }

    // The screen it lies on most, if enough of it does; else the first.
    const shell::ScreenRect* area = nullptr;
    if (placed.position) {
        const shell::ScreenRect window{placed.position->x, placed.position->y, placed.width, placed.height};
        std::int64_t best = 0;
        for (const shell::ScreenRect& candidate : facts.work_areas) {
            if (!enough_on(window, candidate)) continue;
            if (const std::int64_t shared = overlap(window, candidate); area == nullptr || shared > best) {
                area = &candidate;
                best = shared;
            }
        }
        if (area == nullptr) placed.position.reset();
    }
    if (area == nullptr && !facts.work_areas.empty()) area = &facts.work_areas.front();

    const auto room = [area](int shell::ScreenRect::*length) -> std::optional<int> {
        if (area == nullptr || area->*length <= 0) return std::nullopt;
        return area->*length;
    };
    placed.width = bounded(placed.width, least_window_size.width, room(&shell::ScreenRect::width));
    placed.height = bounded(placed.height, least_window_size.height, room(&shell::ScreenRect::height));
    if (placed.position && area != nullptr) {
        placed.position->x = onto(placed.position->x, placed.width, area->x, area->width);
        placed.position->y = onto(placed.position->y, placed.height, area->y, area->height);
    }
    return placed;
}

Status keep_window_geometry(shell::SettingsStore& store, const shell::WindowGeometry& now) {
    Status first;
    const auto note = [&first](Status written) {
        if (first && !written) first = std::move(written);
    };
    const bool free = !now.maximized && !now.full_screen;
    if (free && now.width > 0 && now.height > 0) {
        note(write_integer(store, window_width_key, now.width));
        note(write_integer(store, window_height_key, now.height));
        note(write_bool(store, window_placed_key, now.position.has_value()));
        if (now.position) {
            note(write_integer(store, window_x_key, now.position->x));
            note(write_integer(store, window_y_key, now.position->y));
        }
    }
    note(write_bool(store, window_maximized_key, now.maximized));
    note(write_bool(store, window_full_screen_key, now.full_screen));
    return first;
}

}  // namespace velvinor
