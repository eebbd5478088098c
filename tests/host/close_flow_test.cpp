#include "host/close_flow.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

TEST(CloseFlow, EachStateAndEvent) {
    using S = CloseState;
    using E = CloseEvent;
    using A = CloseAction;
    struct Case {
        S state;
        E event;
        S next;
        A action;
    };
    const Case cases[] = {
        {S::open, E::close_asked, S::asking, A::ask_page},
        // An answer that comes when nothing is asked any more changes nothing.
        {S::open, E::page_left, S::open, A::none},
        {S::open, E::page_stayed, S::open, A::none},
        {S::open, E::page_silent, S::open, A::none},
        // Asked once: a second Quit waits for the same answer.
        {S::asking, E::close_asked, S::asking, A::none},
        {S::asking, E::page_left, S::closing, A::close},
        {S::asking, E::page_silent, S::closing, A::close},
        {S::asking, E::page_stayed, S::open, A::none},
        {S::closing, E::close_asked, S::closing, A::none},
        {S::closing, E::page_left, S::closing, A::none},
        {S::closing, E::page_stayed, S::closing, A::none},
        {S::closing, E::page_silent, S::closing, A::none},
    };
    for (const Case& c : cases) {
        const CloseStep step = close_step(c.state, c.event);
        EXPECT_EQ(step.next, c.next) << static_cast<int>(c.state) << " " << static_cast<int>(c.event);
        EXPECT_EQ(step.action, c.action) << static_cast<int>(c.state) << " " << static_cast<int>(c.event);
    }
}

class WindowClose : public ::testing::Test {
protected:
    testing::TestApp app{testing::test_context()};

    std::shared_ptr<testing::TestPlatformWindow> open_window() {
        auto made = app.create_window(testing::window_settings("main", testing::parse_url("https://app.example/")));
        EXPECT_TRUE(made) << (made ? "" : made.error().text);
        auto window = app.test_window("main");
        app.recorder.clear();
        return window;
    }

    std::vector<testing::Call> close_calls() {
        std::vector<testing::Call> found;
        for (const testing::Call& call : app.recorder.calls()) {
            if (call.op == "window.ask_to_close" || call.op == "window.close") found.push_back(call);
        }
        return found;
    }
};

TEST_F(WindowClose, TheWindowClosesOnlyOnceThePageLetsItOrFallsSilent) {
    using testing::Call;
    struct Case {
        const char* name;
        std::vector<CloseAnswer> answers;
        bool closes;
    };
    const Case cases[] = {
        {"no objection", {CloseAnswer::leave}, true},
        {"the page hangs", {CloseAnswer::no_answer}, true},
        {"the user stays", {CloseAnswer::stay}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = open_window();
        ASSERT_TRUE(window);
        window->request_close();
        // The page is asked first, with the bound; nothing closes yet.
        EXPECT_EQ(close_calls(), (std::vector<Call>{{"window.ask_to_close", "3000"}}));
        for (CloseAnswer answer : c.answers) window->answer_close(answer);
        if (c.closes) {
            EXPECT_EQ(close_calls(), (std::vector<Call>{{"window.ask_to_close", "3000"}, {"window.close", ""}}));
            EXPECT_EQ(app.find_window("main"), nullptr);
        } else {
            EXPECT_EQ(close_calls(), (std::vector<Call>{{"window.ask_to_close", "3000"}}));
            EXPECT_NE(app.find_window("main"), nullptr);
            // Asked again later, the page is asked again.
            window->request_close();
            window->answer_close(CloseAnswer::leave);
            EXPECT_EQ(close_calls(), (std::vector<Call>{{"window.ask_to_close", "3000"},
                                                        {"window.ask_to_close", "3000"},
                                                        {"window.close", ""}}));
        }
        EXPECT_EQ(app.find_window("main"), nullptr);
    }
}

TEST_F(WindowClose, ClosingWithoutThePagesAnswerIsSaidOnceOnStandardError) {
    auto window = open_window();
    window->request_close();
    ::testing::internal::CaptureStderr();
    window->answer_close(CloseAnswer::no_answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Velvinor: the page did not answer within 3000 ms, closing the window without it\n");

    // The page's own answer is not news.
    window = open_window();
    window->request_close();
    ::testing::internal::CaptureStderr();
    window->answer_close(CloseAnswer::leave);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(WindowClose, ASecondRequestWaitsForTheSameAnswer) {
    auto window = open_window();
    window->request_close();
    window->request_close();
    EXPECT_EQ(close_calls().size(), 1u);
    window->answer_close(CloseAnswer::leave);
    // A late answer of the engine after the close does nothing more.
    window->answer_close(CloseAnswer::leave);
    EXPECT_EQ(close_calls(), (std::vector<testing::Call>{{"window.ask_to_close", "3000"}, {"window.close", ""}}));
}

TEST_F(WindowClose, APageThatCannotBeAskedDoesNotKeepTheWindow) {
    auto window = open_window();
    app.recorder.refuse("window.ask_to_close", "the view has gone");
    window->request_close();
    EXPECT_EQ(close_calls(),
              (std::vector<testing::Call>{{"window.ask_to_close", "3000"}, {"window.close", ""}}));
    EXPECT_EQ(app.find_window("main"), nullptr);
}

}  // namespace
}  // namespace velvinor::shell
