// A window's size, place and state, as plain values: what a backend finds
// of the screens when the window is about to show, and what it reports as
// the window settles. The program decides what comes back
// (app/window_geometry.hpp).
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace velvinor::shell {

// In the windowing system's screen coordinates.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

struct WindowGeometry {
    // The content's size in logical pixels: the page's, without the
    // window's frame. While the window is maximized or full screen, the
    // size it comes back to without.
    int width = 0;
    int height = 0;
    // Where the window's frame lies on the screen (its corner nearest the
    // screens' origin), where the windowing system tells a program; never
    // on Wayland.
    std::optional<ScreenPoint> position;
    bool maximized = false;
    bool full_screen = false;

    bool operator==(const WindowGeometry&) const = default;
};

// What the backend knows when the window is about to show.
struct ScreenFacts {
    // The part of each screen that windows may take (without panels and
    // docks), the main screen first.
    std::vector<ScreenRect> work_areas;
    // The windowing system lets a program place its window (X11, macOS).
    bool can_place = false;
    // The frame the windowing system kept for the window itself, when it
    // keeps one (macOS's frame autosave).
    std::optional<WindowGeometry> kept_by_system;
};

// Where and how the window shows. Main thread.
using GeometryRestore = std::function<WindowGeometry(const ScreenFacts& facts)>;
// Told once the window's size or state has settled after a change, and as
// it closes. Main thread.
using GeometryKeep = std::function<void(const WindowGeometry& now)>;

}  // namespace velvinor::shell
