// Where the main window comes back at the next start, and what is kept of
// it: its content size, its place where the windowing system lets a
// program place its window, and whether it was maximized or full screen.
// Shared by every backend.
#pragma once

#include <optional>

#include "shell/settings_store.hpp"
#include "shell/window.hpp"
#include "shell/window_geometry.hpp"
#include "util/result.hpp"

namespace velvinor {

// The keys in the settings store, beside the zoom's. Each is a whole
// number (true or false for the states); the position counts only with
// WindowPlaced true.
inline constexpr char window_width_key[] = "WindowWidth";
inline constexpr char window_height_key[] = "WindowHeight";
inline constexpr char window_x_key[] = "WindowX";
inline constexpr char window_y_key[] = "WindowY";
inline constexpr char window_placed_key[] = "WindowPlaced";
inline constexpr char window_maximized_key[] = "WindowMaximized";
inline constexpr char window_full_screen_key[] = "WindowFullScreen";

// Of the window's content, whatever was kept or the screen is.
inline constexpr shell::LogicalSize least_window_size{375, 480};

// How much of the window must lie on one screen for its kept place to
// count (all of it, for a window smaller than that): enough to grab.
inline constexpr int least_visible_part = 48;

// What the store holds of the window, when it holds a size (a missing,
// unreadable, zero or negative width or height is none at all). The
// position and the states are taken as they are; place_window judges.
std::optional<shell::WindowGeometry> read_window_geometry(shell::SettingsStore& store);

// Where and how the window shows:
//  - the size and place the windowing system kept, else the stored ones,
//    else `default_size` wherever the system puts it; the states are the
//    store's;
//  - the place only where the system lets a program place its window, and
//    only if enough of the window lies on one screen's work area
//    (least_visible_part); it is then moved wholly onto that area where it
//    fits;
//  - the size at least least_window_size, and no larger than the work
//    area of its screen (the one it lies on, else the first);
//  - without any screen known, only the least size holds, and the place
//    is left to the system (nothing tells that it would show).
shell::WindowGeometry place_window(const std::optional<shell::WindowGeometry>& stored,
                                   const shell::ScreenFacts& facts, shell::LogicalSize default_size);

// Keeps `now` in the store. While the window is maximized or full screen
// the size and place stay as they were kept, so that the window comes back
// to them without; a geometry without a size keeps only the states; a
// place the system does not tell (Wayland) is forgotten. Only the values
// that changed are written. Fails with the first write's reason.
Status keep_window_geometry(shell::SettingsStore& store, const shell::WindowGeometry& now);

}  // namespace velvinor
