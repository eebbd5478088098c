#include "host/wheel_zoom.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace velvinor::shell {
namespace {

struct Event {
    double delta;
    WheelUnit unit;
    std::uint64_t time_ms;
};

struct Case {
    const char* why;
    std::vector<Event> events;
    std::vector<ZoomStep> steps;  // one per event
};

constexpr auto N = WheelUnit::notch;
constexpr auto P = WheelUnit::point;
constexpr auto M = WheelUnit::magnification;
constexpr auto in = ZoomStep::in;
constexpr auto out = ZoomStep::out;
constexpr auto none = ZoomStep::none;

TEST(WheelZoom, StepsOncePerNotchAndHoldsATouchpadToItsPace) {
    const Case cases[] = {
        {"a notch up zooms in, a notch down out", {{-1, N, 0}, {1, N, 500}}, {in, out}},
        {"each notch of a quick spin is a step", {{1, N, 0}, {1, N, 10}, {1, N, 20}}, {out, out, out}},
        {"several notches in one event make one step", {{3, N, 0}}, {out}},
        {"eighths of a notch add up to one step",
         {{0.125, N, 0}, {0.125, N, 8}, {0.125, N, 16}, {0.125, N, 24}, {0.125, N, 32}, {0.125, N, 40},
          {0.125, N, 48}, {0.125, N, 56}},
         {none, none, none, none, none, none, none, out}},
        {"what is left of a notch counts towards the next", {{0.75, N, 0}, {0.75, N, 10}, {0.5, N, 20}},
         {none, out, out}},
        {"turning back forgets the part of a notch", {{0.75, N, 0}, {-0.5, N, 10}, {-0.5, N, 20}},
         {none, none, in}},
        {"a pause forgets the part of a notch", {{0.75, N, 0}, {0.5, N, 1000}}, {none, none}},
        {"a touchpad's small deltas add up to a step", {{20, P, 0}, {20, P, 16}, {20, P, 32}}, {none, none, out}},
        {"a touchpad's long swipe steps at most once per interval",
         {{60, P, 0}, {60, P, 16}, {60, P, 32}, {60, P, 48}, {60, P, 64}, {60, P, 80}, {60, P, 96}, {60, P, 112},
          {60, P, 128}, {60, P, 144}, {60, P, 160}},
         {out, none, none, none, none, none, none, none, none, none, out}},
        {"a pinch outwards zooms in, inwards out", {{0.1, M, 0}, {-0.1, M, 500}}, {in, out}},
        {"a slow pinch adds up", {{0.03, M, 0}, {0.03, M, 16}, {0.03, M, 32}}, {none, none, in}},
        {"nothing from nothing", {{0, N, 0}, {std::numeric_limits<double>::quiet_NaN(), N, 10}}, {none, none}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.events.size(), c.steps.size()) << c.why;
        WheelZoom wheel;
        std::vector<ZoomStep> got;
        for (const Event& e : c.events) got.push_back(wheel.feed(e.delta, e.unit, e.time_ms));
        EXPECT_EQ(got, c.steps) << c.why;
    }
}

}  // namespace
}  // namespace velvinor::shell
