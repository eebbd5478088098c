#include "app/navigation_guard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_shell.hpp"

namespace velvinor {
namespace {

using namespace std::chrono_literals;
using testing::Call;
using testing::parse_url;
using Clock = OpenerBudget::Clock;

const url::Origin& app_origin() {
    static const url::Origin origin = parse_url("https://app.velvinor.example/").origin();
    return origin;
}

// Who started a request: the address of that document, as the engine tells.
const url::Url app_page = parse_url("https://app.velvinor.example/tasks?view=board");
const url::Url frame_page = parse_url("https://widgets.example.net/embed/7");

shell::NavigationRequest request(const char* target, bool gesture, std::optional<url::Url> initiator) {
    return shell::NavigationRequest{parse_url(target), gesture, std::move(initiator), std::nullopt};
}

struct GuardCase {
    const char* what;
    const char* target;
    bool gesture;
    std::optional<url::Url> initiator;
    bool stays;
    bool opened;
    const char* line;  // start of the line on standard error, or ""
};

TEST(NavigationGuard, FramesOfOtherOriginsCannotLeaveTheAppWithoutTheUser) {
    const GuardCase cases[] = {
        {"the app's own page, by script", "https://example.org/", false, app_page, false, true, ""},
        {"the app's own page, clicked", "mailto:team@velvinor.example", true, app_page, false, true, ""},
        {"no initiator known", "tg://resolve?domain=velvinor", false, std::nullopt, false, true, ""},
        {"a foreign frame, clicked by the user", "https://example.org/", true, frame_page, false, true, ""},
        {"a foreign frame, by script", "https://example.org/", false, frame_page, false, false,
         "Velvinor kept the window on the app: a frame of https://widgets.example.net tried to send it to "
         "https://example.org without the user\n"},
        {"a foreign frame, to mail", "mailto:x@example.org?subject=secret", false, frame_page, false, false,
         "Velvinor kept the window on the app: a frame of https://widgets.example.net tried to send it to "
         "mailto: without the user\n"},
        {"an opaque frame, by script", "https://example.org/", false, parse_url("data:text/html,x"), false, false,
         "Velvinor kept the window on the app: a frame of null"},
        // Into the app is where the window belongs, whoever asks.
        {"a foreign frame, into the app", "https://app.velvinor.example/tasks/4", false, frame_page, true,
         false, ""},
    };
    for (const GuardCase& c : cases) {
        testing::Recorder recorder;
        testing::TestOpener opener(recorder);
        OpenerBudget openings;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(decide_navigation(opener, openings, app_origin(), request(c.target, c.gesture, c.initiator),
                                    Clock::time_point{}),
                  c.stays)
            << c.what;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(recorder.calls_of("opener.open").size(), c.opened ? 1u : 0u) << c.what;
        EXPECT_EQ(said.rfind(c.line, 0), 0u) << c.what << ": " << said;
        if (*c.line == '\0') {
            EXPECT_EQ(said, "") << c.what;
        }
    }
}

TEST(NavigationGuard, WithoutTheUserTheOpenerStartsAtMostOnceASecond) {
    testing::Recorder recorder;
    testing::TestOpener opener(recorder);
    OpenerBudget openings;
    const Clock::time_point start{};
    struct Step {
        Clock::duration at;
        const char* target;
        bool gesture;
        bool opened;
    };
    const Step steps[] = {
        {0ms, "https://example.org/1", false, true},
        {600ms, "https://example.org/2", false, false},   // a timer at 600 ms
        {700ms, "https://example.org/3", true, true},     // the user's click is never held back
        {700ms, "data:text/plain,x", false, false},       // opens nothing, counts nothing
        {1000ms, "https://example.org/4", false, true},  // a second after the last unprompted one
        {1200ms, "tg://resolve?domain=a", false, false},
        {1999ms, "mailto:a@example.org", false, false},
        {2000ms, "mailto:b@example.org", false, true},
    };
    ::testing::internal::CaptureStderr();
    std::vector<Call> expected;
    for (const Step& step : steps) {
        EXPECT_FALSE(decide_navigation(opener, openings, app_origin(),
                                       request(step.target, step.gesture, app_page), start + step.at))
            << step.target;
        if (step.opened) expected.push_back({"opener.open", parse_url(step.target).href()});
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.calls(), expected);
    // Three dropped, at 600, 1200 and 1999 ms; the lines keep a pace of
    // their own, so the one at 1200 ms, within a second of the first line,
    // goes untold.
    EXPECT_EQ(said,
              "Velvinor did not open a link: the page asked for https://example.org less than a second after the "
              "last link it opened without the user\n"
              "Velvinor did not open a link: the page asked for mailto: less than a second after the last link "
              "it opened without the user\n");
}

TEST(NavigationGuard, OneInputOfTheUserOpensAtMostOneAddress) {
    testing::Recorder recorder;
    testing::TestOpener opener(recorder);
    OpenerBudget budget;
    const Clock::time_point start{};
    struct Step {
        const char* what;
        bool new_window;  // window.open or a link to a new window, else the top frame
        const char* target;
        std::optional<std::uint64_t> gesture;
        bool opened;
    };
    const Step steps[] = {
        {"the first of twenty window.open in one click", true, "https://example.org/1", 3, true},
        {"the second of them", true, "https://example.org/2", 3, false},
        {"a navigation in the same click", false, "mailto:a@example.org", 3, false},
        // Opens nothing, so it spends nothing.
        {"an address nobody opens", true, "ftp://example.org/", 4, false},
        {"the next click", false, "https://example.org/3", 4, true},
        {"a late request of an older input", true, "https://example.org/4", 2, false},
        {"a key press after it", true, "tg://resolve?domain=a", 7, true},
        // A backend that cannot tell inputs apart vouches for each.
        {"an input the backend does not tell", true, "https://example.org/5", std::nullopt, true},
        {"and another", false, "https://example.org/6", std::nullopt, true},
    };
    ::testing::internal::CaptureStderr();
    std::vector<Call> expected;
    Clock::duration at{};
    for (const Step& step : steps) {
        shell::NavigationRequest asked = request(step.target, true, app_page);
        asked.gesture = step.gesture;
        // Apart enough that every refusal is told.
        at += 1s;
        if (step.new_window) {
            decide_new_window(opener, budget, asked, start + at);
        } else {
            EXPECT_FALSE(decide_navigation(opener, budget, app_origin(), asked, start + at)) << step.what;
        }
        if (step.opened) expected.push_back({"opener.open", parse_url(step.target).href()});
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.calls(), expected);
    const std::string line =
        " with a click or key press of the user that has opened a link already\n";
    EXPECT_EQ(said, "Velvinor did not open a link: the page asked for https://example.org" + line +
                        "Velvinor did not open a link: the page asked for mailto:" + line +
                        "Velvinor did not open a link: the page asked for https://example.org" + line);
}

TEST(NavigationGuard, NewWindowsShareThePace) {
    testing::Recorder recorder;
    testing::TestOpener opener(recorder);
    OpenerBudget openings;
    const Clock::time_point start{};
    ::testing::internal::CaptureStderr();
    decide_new_window(opener, openings, request("https://example.org/a", false, std::nullopt), start);
    EXPECT_FALSE(decide_navigation(opener, openings, app_origin(),
                                   request("https://example.org/b", false, app_page), start + 10ms));
    decide_new_window(opener, openings, request("https://example.org/c", false, std::nullopt), start + 20ms);
    decide_new_window(opener, openings, request("https://example.org/d", true, std::nullopt), start + 30ms);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.calls(), (std::vector<Call>{{"opener.open", "https://example.org/a"},
                                                   {"opener.open", "https://example.org/d"}}));
}

}  // namespace
}  // namespace velvinor
