#include "host/find_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velvinor::shell {
namespace {

// One thing that happens to the bar: the user's edits and steps, and the
// engine's answers.
struct Step {
    enum Kind { type, next, previous, found, not_found, counted, counted_more };
    Step(Kind kind, std::string text = {}, std::size_t matches = 0)
        : kind(kind), text(std::move(text)), matches(matches) {}
    Kind kind;
    std::string text;  // for type
    std::size_t matches;  // for counted
};

struct Case {
    const char* why;
    std::vector<Step> steps;
    // What the last of the user's steps asked of the engine.
    FindRequest request;
    std::string status;
    bool failed = false;
};

TEST(FindBarState, CountsStepsRoundAndTellsWhatItFound) {
    using S = Step;
    const Case cases[] = {
        {"an empty field shows nothing and clears the marks", {{S::type, ""}}, FindRequest::clear, ""},
        {"blanks only are no text either", {{S::type, "  \t"}}, FindRequest::clear, ""},
        {"a text is looked for; nothing shows before the engine answers", {{S::type, "abc"}}, FindRequest::search, ""},
        {"found and counted", {{S::type, "abc"}, {S::found}, {S::counted, "", 12}}, FindRequest::search, "1 из 12"},
        {"the count may come first", {{S::type, "abc"}, {S::counted, "", 3}, {S::found}}, FindRequest::search,
         "1 из 3"},
        {"found but not counted (an engine that cannot count)", {{S::type, "abc"}, {S::found}}, FindRequest::search,
         "Найдено"},
        {"not found", {{S::type, "xyz"}, {S::not_found}}, FindRequest::search, "Не найдено", true},
        {"a count of none is not found", {{S::type, "xyz"}, {S::found}, {S::counted, "", 0}}, FindRequest::search,
         "Не найдено", true},
        {"next steps on", {{S::type, "a"}, {S::found}, {S::counted, "", 3}, {S::next}, {S::found}},
         FindRequest::next, "2 из 3"},
        {"next past the last goes round to the first",
         {{S::type, "a"}, {S::found}, {S::counted, "", 2}, {S::next}, {S::found}, {S::next}, {S::found}},
         FindRequest::next, "1 из 2"},
        {"previous from the first goes round to the last",
         {{S::type, "a"}, {S::found}, {S::counted, "", 3}, {S::previous}, {S::found}}, FindRequest::previous,
         "3 из 3"},
        {"a step counts only once the engine has moved",
         {{S::type, "a"}, {S::found}, {S::counted, "", 3}, {S::next}}, FindRequest::next, "1 из 3"},
        {"a new text starts again at the first match",
         {{S::type, "a"}, {S::found}, {S::counted, "", 3}, {S::next}, {S::found}, {S::type, "ab"}, {S::found},
          {S::counted, "", 2}},
         FindRequest::search, "1 из 2"},
        {"emptying the field forgets the count",
         {{S::type, "a"}, {S::found}, {S::counted, "", 3}, {S::type, ""}}, FindRequest::clear, ""},
        {"no step without a text", {{S::type, ""}, {S::next}}, FindRequest::none, ""},
        {"no step back without a text either", {{S::previous}}, FindRequest::none, ""},
        {"a step after nothing was found looks again from the top",
         {{S::type, "a"}, {S::not_found}, {S::next}}, FindRequest::search, ""},
        {"a count at the engine's limit says there are more",
         {{S::type, "e"}, {S::found}, {S::counted_more, "", max_counted_matches}}, FindRequest::search,
         "1 из 1000+"},
        {"an index past a smaller count is held to it",
         {{S::type, "a"}, {S::found}, {S::counted, "", 5}, {S::previous}, {S::found}, {S::counted, "", 2}},
         FindRequest::previous, "2 из 2"},
    };
    for (const Case& c : cases) {
        FindBarState state;
        FindRequest last = FindRequest::none;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::type:
                last = state.set_query(step.text);
                break;
            case Step::next:
                last = state.next();
                break;
            case Step::previous:
                last = state.previous();
                break;
            case Step::found:
                state.found();
                break;
            case Step::not_found:
                state.not_found();
                break;
            case Step::counted:
                state.counted(step.matches, false);
                break;
            case Step::counted_more:
                state.counted(step.matches, true);
                break;
            }
        }
        EXPECT_EQ(last, c.request) << c.why;
        EXPECT_EQ(state.status(), c.status) << c.why;
        EXPECT_EQ(state.failed(), c.failed) << c.why;
    }
}

}  // namespace
}  // namespace velvinor::shell
