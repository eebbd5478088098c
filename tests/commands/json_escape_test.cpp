#include "commands/telegram/json_escape.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velvinor::telegram {
namespace {

// The rule, one byte at a time.
std::string reference(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

const char* name_of(JsonEscaper escaper) {
    switch (escaper) {
        case JsonEscaper::by_escape: return "by_escape";
        case JsonEscaper::spread: return "spread";
        case JsonEscaper::wide: return "wide";
    }
    return "?";
}

// The text in memory of exactly its size and the output in exactly the room
// the contract asks for, so that the sanitizer sees any read or write
// beyond either.
std::string escaped(std::string_view text, JsonEscaper escaper) {
    const std::unique_ptr<char[]> input(new char[text.size() + 1]);
    std::copy(text.begin(), text.end(), input.get());
    const std::size_t room = max_escaped_size(text.size()) + 32;
    const std::unique_ptr<char[]> output(new char[room]);
    const char* end = put_json_escaped(output.get(), std::string_view(input.get(), text.size()), escaper);
    return std::string(static_cast<const char*>(output.get()), end);
}

TEST(JsonEscape, EveryWayWritesWhatTheRuleSays) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "A", "A"},
        {"the two-byte escapes", "\"\\\b\t\n\f\r", R"(\"\\\b\t\n\f\r)"},
        {"other control characters", std::string("\x00\x01\x0b\x1f", 4), R"(\u0000\u0001\u000b\u001f)"},
        {"left as they are", "/ \x7f Привет 👋", "/ \x7f Привет 👋"},
        {"a long run with escapes at block edges",
         std::string(15, 'a') + "\"" + std::string(15, 'b') + "\\" + std::string(31, 'c') + "\n",
         std::string(15, 'a') + "\\\"" + std::string(15, 'b') + "\\\\" + std::string(31, 'c') + "\\n"},
    };
    for (JsonEscaper escaper : usable_json_escapers()) {
        for (const Case& c : cases) {
            EXPECT_EQ(escaped(c.text, escaper), c.expected) << name_of(escaper) << ": " << c.name;
        }
    }
}

// Each kind of byte at each place of texts around the sizes where the block
// code changes its way (16, 32 and their neighbours), and texts dense and
// sparse in escapes; all ways must agree with the rule.
TEST(JsonEscape, EveryWayAgreesWithTheRuleAtEveryPlace) {
    const unsigned char kinds[] = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x1f, '"',
                                   '\\', '/',  0x7f, 0x80, 0xd0, 0xff, ' ',  'a'};
    std::mt19937 engine(12);
    for (JsonEscaper escaper : usable_json_escapers()) {
        for (std::size_t size = 0; size <= 70; ++size) {
            for (std::size_t at = 0; at < size; ++at) {
                for (unsigned char kind : kinds) {
                    std::string text(size, 'x');
                    text[at] = static_cast<char>(kind);
                    ASSERT_EQ(escaped(text, escaper), reference(text))
                        << name_of(escaper) << ": size " << size << ", byte " << int(kind) << " at " << at;
                }
            }
        }
        for (int round = 0; round < 3000; ++round) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 300)(engine);
            const int density = std::uniform_int_distribution<int>(0, 100)(engine);
            std::string text(size, 'x');
            for (char& ch : text) {
                if (std::uniform_int_distribution<int>(0, 99)(engine) < density) {
                    ch = static_cast<char>(kinds[std::uniform_int_distribution<std::size_t>(0, std::size(kinds) - 1)(engine)]);
                }
            }
            ASSERT_EQ(escaped(text, escaper), reference(text)) << name_of(escaper) << ": round " << round;
        }
    }
}

// Every byte value, at the start, in the middle and at the end of texts
// that end inside a block and on one: the block code finds its escapes by
// table lookups and byte arithmetic, which must hold for each value.
TEST(JsonEscape, EveryByteValueIsWrittenAsTheRuleSays) {
    for (JsonEscaper escaper : usable_json_escapers()) {
        for (std::size_t size : {1, 16, 40, 64, 75}) {
            for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
                for (int value = 0; value < 256; ++value) {
                    std::string text(size, 'x');
                    text[at] = static_cast<char>(value);
                    ASSERT_EQ(escaped(text, escaper), reference(text))
                        << name_of(escaper) << ": size " << size << ", byte " << value << " at " << at;
                }
            }
        }
    }
}

// Looked at in memory of exactly its size, so that the sanitizer sees any
// read beyond it.
bool is_escaped_as_put_alone(std::string_view written) {
    const std::unique_ptr<char[]> input(new char[written.size() + 1]);
    std::copy(written.begin(), written.end(), input.get());
    return is_escaped_as_put(std::string_view(input.get(), written.size()));
}

TEST(JsonEscape, WrittenFormsThatAreThePutFormAreKnown) {
    struct Case {
        const char* name;
        std::string written;
        bool copied;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"plain", "abc", true},
        {"the two-byte escapes", R"(\"\\\b\t\n\f\r)", true},
        {"left as they are", "/ \x7f Привет 👋", true},
        {"an escaped reverse solidus before a letter", R"(C:\\dir\\notes)", true},
        {"\\u escape of a letter", R"(\u0041)", false},
        {"\\u escape of a control character", R"(\u0001)", false},
        {"\\u escape with capitals", R"(\u001F)", false},
        {"\\u escape of a surrogate pair", R"(\ud83d\ude00)", false},
        {"escaped solidus", R"(a\/b)", false},
        {"raw control character", "a\x01b", false},
        {"raw tab", "a\tb", false},
        {"raw control character first", "\x1f", false},
        // Cautious: the reverse solidus before the 'u' is the second of an
        // escaped one, which the check does not tell apart.
        {"escaped reverse solidus before u", R"(C:\\users)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_escaped_as_put_alone(c.written), c.copied) << c.name;
    }
}

// Each form that rules copying out, and each that does not, at each place
// of texts around 32 bytes, where the check changes its way, and of texts
// of copyable escapes.
TEST(JsonEscape, EveryPlaceOfAWrittenFormIsLookedAt) {
    const std::string against[] = {R"(\u0041)", R"(\/)", "\x01", "\x1f", std::string(1, '\0')};
    const std::string harmless[] = {R"(\")", R"(\\)", R"(\n)", "é", "\x7f", "/", "u"};
    for (const std::string_view filler : {std::string_view("x"), std::string_view(R"(\")")}) {
        for (std::size_t size = 0; size <= 70; ++size) {
            std::string base;
            while (base.size() < size) base += filler;
            for (std::size_t at = 0; at <= base.size(); at += filler.size()) {
                for (const std::string& form : against) {
                    const std::string written = base.substr(0, at) + form + base.substr(at);
                    ASSERT_FALSE(is_escaped_as_put_alone(written)) << written;
                }
                for (const std::string& form : harmless) {
                    const std::string written = base.substr(0, at) + form + base.substr(at);
                    ASSERT_TRUE(is_escaped_as_put_alone(written)) << written;
                }
            }
        }
    }
}

TEST(JsonEscape, TheFastestWayIsOneThatRunsHere) {
    const std::vector<JsonEscaper> usable = usable_json_escapers();
    ASSERT_FALSE(usable.empty());
    EXPECT_EQ(usable.front(), JsonEscaper::by_escape);
    EXPECT_EQ(fastest_json_escaper(), usable.back());
}

}  // namespace
}  // namespace velvinor::telegram
