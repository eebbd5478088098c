// percent-encoding.json: non-ASCII and control input in the query and the
// fragment of https://doesnotmatter.invalid/?<input>#<input>.
//
// The file gives the query's encoding for several document encodings. Our
// addresses are always encoded as UTF-8, so only the "utf-8" output is
// checked, for the query and for the fragment (which is UTF-8 whatever the
// document's encoding); the big5, euc-kr, windows-1252, iso-2022-jp, gb18030,
// shift_jis and iso-8859-2 outputs are not ours to produce.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace velvinor::url {
namespace {

struct EncodingCase {
    std::size_t index = 0;
    std::string load_error;
    std::string input;
    std::string utf8_output;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << "input " << testing::printable(c.input) << " utf-8 output " << testing::printable(c.utf8_output);
}

std::vector<EncodingCase> load_cases() {
    std::string error;
    const std::vector<nlohmann::json> entries = testing::load_wpt_cases("percent-encoding.json", error);
    if (!error.empty()) return {EncodingCase{0, error, {}, {}}};
    std::vector<EncodingCase> cases;
    for (const nlohmann::json& entry : entries) {
        EncodingCase c;
        c.index = cases.size();
        c.input = entry.at("input").get<std::string>();
        c.utf8_output = entry.at("output").at("utf-8").get<std::string>();
        cases.push_back(std::move(c));
    }
    return cases;
}

class PercentEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PercentEncoding, QueryAndFragmentAsUtf8) {
    const EncodingCase& c = GetParam();
    ASSERT_EQ(c.load_error, "");
    const std::optional<Url> url = Url::parse("https://doesnotmatter.invalid/?" + c.input + "#" + c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->search(), "?" + c.utf8_output);
    EXPECT_EQ(url->hash(), "#" + c.utf8_output);
}

INSTANTIATE_TEST_SUITE_P(Wpt, PercentEncoding, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return testing::case_name(info.param.index, info.param.input);
                         });

}  // namespace
}  // namespace velvinor::url
