#include "host/after_page_shown.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velvinor::shell {
namespace {

using Event = AfterPageShown::Event;

TEST(AfterPageShown, LetsTheWorkGoOnceForTheFirstFrameAfterTheLoadOrTheWait) {
    struct Case {
        std::vector<Event> events;
        // The index of the event that lets the work go; -1 for none.
        int due_at;
        const char* why;
    };
    const Case cases[] = {
        {{Event::load_ended, Event::frame_drawn}, 1, "the frame after the load"},
        {{Event::frame_drawn, Event::frame_drawn, Event::load_ended, Event::frame_drawn}, 3,
         "frames of the page on its way do not count"},
        {{Event::waited_for_frame, Event::load_ended}, -1, "no wait counts before the load"},
        {{Event::load_ended}, -1, "a load alone is not the page on the screen"},
        {{Event::load_ended, Event::waited_for_frame, Event::frame_drawn}, 1, "a window that drew nothing in time"},
        {{Event::load_ended, Event::frame_drawn, Event::frame_drawn, Event::waited_for_frame}, 1,
         "once only, whatever comes later"},
        {{Event::load_ended, Event::load_ended, Event::frame_drawn}, 2, "a second end of the load (the error view)"},
        {{Event::load_ended, Event::frame_drawn, Event::load_ended, Event::frame_drawn}, 1,
         "a later load lets nothing go again"},
    };
    for (const Case& c : cases) {
        AfterPageShown gate;
        int due_at = -1;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            if (gate.take(c.events[i])) {
                EXPECT_EQ(due_at, -1) << c.why << ": let go twice";
                due_at = static_cast<int>(i);
            }
        }
        EXPECT_EQ(due_at, c.due_at) << c.why;
        EXPECT_EQ(gate.done(), c.due_at >= 0) << c.why;
    }
}

}  // namespace
}  // namespace velvinor::shell
