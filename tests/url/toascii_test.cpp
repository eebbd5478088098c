// toascii.json: domain to ASCII as the host of https://<input>/x, and through
// the host and hostname setters, which keep the old host on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace velvinor::url {
namespace {

struct ToAsciiCase {
    std::size_t index = 0;
    std::string load_error;
    std::string input;
    std::optional<std::string> output;  // nullopt: the host is invalid
};

void PrintTo(const ToAsciiCase& c, std::ostream* os) {
    *os << "input " << testing::printable(c.input) << " output " << (c.output ? testing::printable(*c.output) : "failure");
}

std::vector<ToAsciiCase> load_cases() {
    std::string error;
    const std::vector<nlohmann::json> entries = testing::load_wpt_cases("toascii.json", error);
    if (!error.empty()) return {ToAsciiCase{0, error, {}, {}}};
    std::vector<ToAsciiCase> cases;
    for (const nlohmann::json& entry : entries) {
        ToAsciiCase c;
        c.index = cases.size();
        c.input = entry.at("input").get<std::string>();
        if (!entry.at("output").is_null()) c.output = entry.at("output").get<std::string>();
        cases.push_back(std::move(c));
    }
    return cases;
}

// Cases where ICU 72 (Debian 12), whose IDNA mapping table is Unicode 15's,
// cannot give the result the data expects from the Unicode 16 table. Each row
// says what this build gives instead, and that result is what is checked, so
// a row that stops applying (a newer ICU) fails and must then be deleted.
struct Deviation {
    const char* input;
    std::optional<std::string> result_here;  // nullopt: the host is rejected
    const char* reason;
};

const Deviation kIcu72Deviations[] = {
    {"look\u180Eout.net", std::nullopt, "U+180E is disallowed in Unicode 15, ignored from Unicode 16"},
    {"look\u206Bout.net", std::nullopt, "U+206B is disallowed in Unicode 15, ignored from Unicode 16"},
    {"\u04C0.com", std::nullopt, "U+04C0 is disallowed in Unicode 15, mapped to U+04CF from Unicode 16"},
    {"\U0002F868.com", std::nullopt, "U+2F868 is disallowed in Unicode 15, mapped to U+36FC from Unicode 16"},
    {"\u2183.com", std::nullopt, "U+2183 is disallowed in Unicode 15, mapped to U+2184 from Unicode 16"},
    {"\u1E9E.com", "ss.com", "U+1E9E maps to \"ss\" in Unicode 15, to U+00DF from Unicode 16"},
    {"\u1E9E.foo.com", "ss.foo.com", "U+1E9E maps to \"ss\" in Unicode 15, to U+00DF from Unicode 16"},
};

// The result to check for `c`: the data's, or this build's known deviation.
std::optional<std::string> expected_output(const ToAsciiCase& c) {
    for (const Deviation& deviation : kIcu72Deviations) {
        if (c.input == deviation.input) {
            ::testing::Test::RecordProperty("expected_deviation", deviation.reason);
            std::printf("expected deviation (ICU 72): %s\n", deviation.reason);
            return deviation.result_here;
        }
    }
    return c.output;
}

class ToAscii : public ::testing::TestWithParam<ToAsciiCase> {};

TEST_P(ToAscii, HostOfParsedAddress) {
    const ToAsciiCase& c = GetParam();
    ASSERT_EQ(c.load_error, "");
    const std::optional<std::string> output = expected_output(c);
    const std::optional<Url> url = Url::parse("https://" + c.input + "/x");
    if (!output) {
        EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host(), *output);
    EXPECT_EQ(url->hostname(), *output);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + *output + "/x");
}

TEST_P(ToAscii, HostAndHostnameSetters) {
    const ToAsciiCase& c = GetParam();
    ASSERT_EQ(c.load_error, "");
    const std::optional<std::string> output = expected_output(c);
    const std::string expected = output ? *output : "x";

    std::optional<Url> url = Url::parse("https://x/x");
    ASSERT_TRUE(url.has_value());
    url->set_host(c.input);
    EXPECT_EQ(url->host(), expected);

    url = Url::parse("https://x/x");
    url->set_hostname(c.input);
    EXPECT_EQ(url->hostname(), expected);
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<ToAsciiCase>& info) {
                             return testing::case_name(info.param.index, info.param.input);
                         });

}  // namespace
}  // namespace velvinor::url
