#include "host/free_memory_return.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

constexpr std::size_t large = FreeMemoryReturn::large_message_bytes;

// Drives the decision as a backend does: `a<bytes>` answers a message and
// starts the timer when told to, `t` lets a running timer run out (and
// starts it again when told to). What happened, in order: "timer" for each
// start, "return" for each return of memory.
std::vector<std::string> drive(const std::vector<std::pair<char, std::size_t>>& steps) {
    FreeMemoryReturn decision;
    bool timer = false;
    std::vector<std::string> seen;
    for (const auto& [kind, bytes] : steps) {
        if (kind == 'a') {
            if (decision.answered(bytes)) {
                EXPECT_FALSE(timer) << "a second timer while one runs";
                timer = true;
                seen.push_back("timer");
            }
        } else if (timer) {
            if (decision.waited() == FreeMemoryReturn::AfterWait::return_memory) {
                timer = false;
                seen.push_back("return");
            } else {
                seen.push_back("again");
            }
        }
    }
    return seen;
}

TEST(FreeMemoryReturn, GivesBackOnceLargeCallsHaveStoppedForTheWait) {
    using Steps = std::vector<std::pair<char, std::size_t>>;
    using Seen = std::vector<std::string>;
    struct Case {
        Steps steps;
        Seen seen;
        const char* why;
    };
    const Case cases[] = {
        {{{'a', large}, {'t', 0}}, {"timer", "return"}, "one large call, then quiet"},
        {{{'a', large - 1}, {'t', 0}}, {}, "small calls hold nothing worth returning"},
        {{{'a', 30}, {'a', 200}}, {}, "window operations neither"},
        {{{'a', large}, {'a', large}, {'a', large}, {'t', 0}, {'t', 0}},
         {"timer", "again", "return"},
         "the pieces and calls of a burst share one timer, and it waits again past the last"},
        {{{'a', large}, {'t', 0}, {'a', large}, {'t', 0}},
         {"timer", "return", "timer", "return"},
         "a copy after the return waits again"},
        {{{'a', large}, {'a', 10}, {'t', 0}}, {"timer", "return"}, "a small call meanwhile does not hold it off"},
        {{{'a', large}, {'t', 0}, {'a', large}, {'t', 0}, {'t', 0}},
         {"timer", "return", "timer", "return"},
         "nothing is returned without a large call since the last"},
    };
    for (const Case& c : cases) EXPECT_EQ(drive(c.steps), c.seen) << c.why;
}

}  // namespace
}  // namespace velvinor::shell
