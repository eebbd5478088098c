// urltestdata.json: every address parsed alone or against its base, checked
// part by part, with its origin where the case gives one.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace velvinor::url {
namespace {

struct ParsingCase {
    std::size_t index = 0;
    std::string load_error;
    std::string input;
    std::optional<std::string> base;
    bool failure = false;
    nlohmann::json expected;
};

void PrintTo(const ParsingCase& c, std::ostream* os) {
    *os << "input " << testing::printable(c.input);
    if (c.base) *os << " base " << testing::printable(*c.base);
}

std::vector<ParsingCase> load_cases() {
    std::string error;
    const std::vector<nlohmann::json> entries = testing::load_wpt_cases("urltestdata.json", error);
    if (!error.empty()) return {ParsingCase{0, error, {}, {}, false, {}}};
    std::vector<ParsingCase> cases;
    for (const nlohmann::json& entry : entries) {
        ParsingCase c;
        c.index = cases.size();
        c.input = entry.at("input").get<std::string>();
        if (entry.contains("base") && !entry.at("base").is_null()) c.base = entry.at("base").get<std::string>();
        c.failure = entry.value("failure", false);
        c.expected = entry;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::optional<Url> parse_case(const ParsingCase& c) {
    if (!c.base) return Url::parse(c.input);
    // An unparsable base makes the whole case fail, as the URL constructor does.
    const std::optional<Url> base = Url::parse(*c.base);
    if (!base) return std::nullopt;
    return Url::parse(c.input, *base);
}

class UrlTestData : public ::testing::TestWithParam<ParsingCase> {};

TEST_P(UrlTestData, ParsesAsBrowsersDo) {
    const ParsingCase& c = GetParam();
    ASSERT_EQ(c.load_error, "");
    const std::optional<Url> url = parse_case(c);
    if (c.failure) {
        EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
        return;
    }
    ASSERT_TRUE(url.has_value());
    const nlohmann::json& e = c.expected;
    EXPECT_EQ(url->href(), e.at("href").get<std::string>());
    EXPECT_EQ(url->protocol(), e.at("protocol").get<std::string>());
    EXPECT_EQ(url->username(), e.at("username").get<std::string>());
    EXPECT_EQ(url->password(), e.at("password").get<std::string>());
    EXPECT_EQ(url->host(), e.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), e.at("hostname").get<std::string>());
    EXPECT_EQ(url->port(), e.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), e.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), e.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), e.at("hash").get<std::string>());
    if (e.contains("origin")) {
        EXPECT_EQ(url->origin().serialize(), e.at("origin").get<std::string>());
    }
    if (e.contains("searchParams")) {
        EXPECT_EQ(serialize_form_urlencoded(url->query_pairs()), e.at("searchParams").get<std::string>());
    }
    // A serialisation is itself an address that parses to the same thing.
    const std::optional<Url> again = Url::parse(url->href());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(again->href(), url->href());
    EXPECT_EQ(again->has_opaque_path(), url->has_opaque_path());
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<ParsingCase>& info) {
                             return testing::case_name(info.param.index, info.param.input);
                         });

}  // namespace
}  // namespace velvinor::url
