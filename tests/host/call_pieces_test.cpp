#include "host/call_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

using Step = CallPieces::Step;

struct Message {
    std::optional<std::uint32_t> part;
    bool more;
    std::string text;
};

struct Outcome {
    Step step;
    std::string text;
};

// Each message's step, and the text of the ones that complete a call.
std::vector<Outcome> feed(CallPieces& pieces, const std::vector<Message>& messages) {
    std::vector<Outcome> outcomes;
    for (const Message& m : messages) {
        const CallPieces::Joined joined = pieces.add(PiecePlace{m.part, m.more}, m.text);
        outcomes.push_back({joined.step, joined.step == Step::whole ? std::string(joined.text) : std::string()});
    }
    return outcomes;
}

TEST(CallPieces, JoinsPiecesInOrderAndRefusesAnythingElse) {
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::vector<Outcome> expected;
    };
    const Case cases[] = {
        {"a whole call is its own text", {{std::nullopt, false, R"({"id":1})"}}, {{Step::whole, R"({"id":1})"}}},
        {"pieces join in order",
         {{0, true, R"({"id")"}, {1, true, R"(:"a)"}, {2, false, R"(b"})"}},
         {{Step::waiting, ""}, {Step::waiting, ""}, {Step::whole, R"({"id":"ab"})"}}},
        {"empty pieces and a NUL are kept as they are",
         {{0, true, ""}, {1, true, std::string("a\0b", 3)}, {2, false, ""}},
         {{Step::waiting, ""}, {Step::waiting, ""}, {Step::whole, std::string("a\0b", 3)}}},
        {"a call of one piece 0", {{0, false, "x"}}, {{Step::whole, "x"}}},
        {"a piece after nothing", {{1, false, "x"}, {1, true, "y"}}, {{Step::broken, ""}, {Step::broken, ""}}},
        {"a piece left out", {{0, true, "a"}, {2, false, "c"}}, {{Step::waiting, ""}, {Step::broken, ""}}},
        {"a piece twice", {{0, true, "a"}, {1, true, "b"}, {1, false, "b"}},
         {{Step::waiting, ""}, {Step::waiting, ""}, {Step::broken, ""}}},
        {"more without a piece number", {{std::nullopt, true, "a"}}, {{Step::broken, ""}}},
        // What an unfinished call left, say from a document that went away
        // while it sent, never reaches the next call.
        {"a whole call drops the unfinished one",
         {{0, true, "stale"}, {std::nullopt, false, "fresh"}, {1, false, "late"}},
         {{Step::waiting, ""}, {Step::whole, "fresh"}, {Step::broken, ""}}},
        {"a piece 0 starts again",
         {{0, true, "stale"}, {0, true, "fr"}, {1, false, "esh"}},
         {{Step::waiting, ""}, {Step::waiting, ""}, {Step::whole, "fresh"}}},
        {"after a broken call the next one joins",
         {{0, true, "a"}, {5, true, "x"}, {1, false, "b"}, {0, true, "c"}, {1, false, "d"}},
         {{Step::waiting, ""}, {Step::broken, ""}, {Step::broken, ""}, {Step::waiting, ""}, {Step::whole, "cd"}}},
        {"calls one after the other",
         {{0, true, "a"}, {1, false, "b"}, {0, true, "c"}, {1, false, "d"}},
         {{Step::waiting, ""}, {Step::whole, "ab"}, {Step::waiting, ""}, {Step::whole, "cd"}}},
    };
    for (const Case& c : cases) {
        CallPieces pieces;
        const std::vector<Outcome> got = feed(pieces, c.messages);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].step, c.expected[i].step) << c.name << ", message " << i;
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.name << ", message " << i;
        }
    }
}

TEST(CallPieces, RefusesACallPastTheBoundAndServesTheNext) {
    CallPieces pieces;
    const std::string half(CallPieces::max_joined_bytes / 2, 'x');
    EXPECT_EQ(pieces.add({0, true}, half).step, Step::waiting);
    EXPECT_EQ(pieces.add({1, true}, half).step, Step::waiting);
    // One byte more than the bound.
    EXPECT_EQ(pieces.add({2, false}, "y").step, Step::broken);
    EXPECT_EQ(pieces.add({3, false}, "z").step, Step::broken);

    EXPECT_EQ(pieces.add({0, true}, "a").step, Step::waiting);
    const CallPieces::Joined joined = pieces.add({1, false}, "b");
    EXPECT_EQ(joined.step, Step::whole);
    EXPECT_EQ(joined.text, "ab");
}

TEST(CallPieces, PieceNumbersAreWholeNumbersOf32Bits) {
    struct Case {
        double value;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0u},
        {1, 1u},
        {4294967295.0, 4294967295u},
        {4294967296.0, std::nullopt},
        {-1, std::nullopt},
        {0.5, std::nullopt},
        {-0.0, 0u},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(piece_number(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace velvinor::shell
