// How Ctrl with the scroll wheel (or a touchpad's two-finger scroll, or a
// pinch) steps the View menu's zoom, the same on every desktop. Inline,
// for backends that link none of the shell's code.
//
// A wheel's notch is one step. A high-resolution wheel reports fractions
// of a notch, which add up to one step per notch. A touchpad reports many
// small deltas a second; they add up to a step only over a real distance,
// and at most one step goes through per step_interval_ms, so that a long
// swipe does not run the zoom from one end to the other.
#pragma once

#include <cmath>
#include <cstdint>

namespace velvinor::shell {

enum class WheelUnit {
    // Notches of a wheel (1.0 a notch, fractions from high-resolution
    // wheels).
    notch,
    // Distance in points, from a touchpad or a smooth-scrolling device.
    point,
    // A pinch's change of scale (0.1 is ten per cent larger).
    magnification,
};

enum class ZoomStep { none, in, out };

class WheelZoom {
public:
    // The points of touchpad scroll that make one step.
    static constexpr double points_per_step = 60;
    // The change of scale of a pinch that makes one step.
    static constexpr double magnification_per_step = 0.08;
    // The least time between two steps from a touchpad or a pinch.
    static constexpr std::uint64_t step_interval_ms = 150;
    // A pause this long starts a new gesture: what was left of the last
    // one is forgotten.
    static constexpr std::uint64_t pause_ms = 400;

    // One event of the device: `delta` is vertical scroll, positive away
    // from the page's top (scrolling down), which zooms out, as in a
    // browser; for magnification, positive is a pinch outwards, which zooms
    // in. `time_ms` is the event's time, on any clock that only goes
    // forward. At most one step per event.
    ZoomStep feed(double delta, WheelUnit unit, std::uint64_t time_ms) {
        if (!std::isfinite(delta) || delta == 0) return ZoomStep::none;
        if (unit == WheelUnit::magnification) delta = -delta;
        const bool paused = seen_ && time_ms - last_event_ms_ >= pause_ms;
        const bool turned = (delta > 0) != (sum_ > 0);
        if (!seen_ || paused || turned || unit != unit_) sum_ = 0;
        seen_ = true;
        unit_ = unit;
        last_event_ms_ = time_ms;
        sum_ += delta;

        const double threshold = unit == WheelUnit::notch           ? 1.0
                                 : unit == WheelUnit::point          ? points_per_step
                                                                    : magnification_per_step;
        if (std::fabs(sum_) + 1e-9 < threshold) return ZoomStep::none;
        // A wheel's notches are steps the user counted; a touchpad's
        // distance is held to the pace.
        if (unit != WheelUnit::notch && stepped_ && time_ms - last_step_ms_ < step_interval_ms) {
            return ZoomStep::none;
        }
        const ZoomStep step = sum_ > 0 ? ZoomStep::out : ZoomStep::in;
        // The rest of a notch counts towards the next one; a fast spin that
        // reports several notches at once still makes one step.
        sum_ = unit == WheelUnit::notch ? std::fmod(sum_, threshold) : 0;
        stepped_ = true;
        last_step_ms_ = time_ms;
        return step;
    }

private:
    bool seen_ = false;
    bool stepped_ = false;
    WheelUnit unit_ = WheelUnit::notch;
    double sum_ = 0;
    std::uint64_t last_event_ms_ = 0;
    std::uint64_t last_step_ms_ = 0;
};

}  // namespace velvinor::shell
