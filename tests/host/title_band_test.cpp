#include "host/title_band.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velvinor::shell {
namespace {

TEST(TitleBand, TakesTheFirstClickOnlyInTheBandOverThePage) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ViewPoint point;
        double width;
        double band;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {{600, 10}, 1200, 28, true, "in the band"},
        {{0, 0}, 1200, 28, true, "the top-left corner"},
        {{1199.5, 27.9}, 1200, 28, true, "the band's last point"},
        {{600, 28}, 1200, 28, false, "just below the band"},
        {{600, 400}, 1200, 28, false, "the page's body"},
        {{600, -1}, 1200, 28, false, "above the view"},
        {{1200, 10}, 1200, 28, false, "right of the view"},
        {{-0.5, 10}, 1200, 28, false, "left of the view"},
        {{600, 0}, 1200, 0, false, "no title bar over the page"},
        {{nan, 10}, 1200, 28, false, "a point that is not a number"},
        {{600, 10}, 1200, nan, false, "a band that is not a number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_title_band(c.point, c.width, c.band), c.taken) << c.why;
    }
}

}  // namespace
}  // namespace velvinor::shell
