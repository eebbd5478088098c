#include "shell/gtk/task_link_facility.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::gtk {
namespace {

TEST(JsonStringArrayTest, WritesEachTextAsAJsonString) {
    struct Case {
        std::vector<std::string> texts;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{"velvinor://task/42", "velvinor://open"}, R"(["velvinor://task/42","velvinor://open"])"},
        {{"a\"b\\c/d"}, R"(["a\"b\\c/d"])"},
        {{"line\nfeed\ttab\r\b\f"}, R"(["line\nfeed\ttab\r\b\f"])"},
        {{std::string("nul\0and\x01\x1f", 9)}, R"(["nul\u0000and\u0001\u001f"])"},
        // UTF-8 passes through; JSON needs no escape for it.
        {{"velvinor://task/1?q=\xd0\x96"}, "[\"velvinor://task/1?q=\xd0\x96\"]"},
        // Ill-formed UTF-8 would make the whole payload invalid JSON.
        {{"bad\xff", "cut\xd0"}, "[\"bad\xef\xbf\xbd\",\"cut\xef\xbf\xbd\"]"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_array(c.texts), c.expected);
}

std::vector<std::string> hrefs(const std::vector<url::Url>& links) {
    std::vector<std::string> out;
    for (const url::Url& link : links) out.push_back(link.href());
    return out;
}

TEST(GioTaskLinkFacilityTest, CurrentLinksAreTheStartArgumentsThatAreAbsoluteAddresses) {
    GioTaskLinkFacility facility(true);
    auto none = facility.current_links();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());

    facility.set_start_arguments({"--unknown-option", "velvinor://open", "relative/path", "velvinor://task/7"});
    auto links = facility.current_links();
    ASSERT_TRUE(links.ok());
    ASSERT_TRUE(links.value().has_value());
    EXPECT_EQ(hrefs(*links.value()), (std::vector<std::string>{"velvinor://open", "velvinor://task/7"}));
}

TEST(GioTaskLinkFacilityTest, AnUnregisteredFacilitySaysSoInsteadOfListingNothing) {
    GioTaskLinkFacility facility(false);
    auto links = facility.current_links();
    ASSERT_FALSE(links.ok());
    EXPECT_EQ(links.error().text, "the task-link facility was not registered");
}

// Links the desktop delivers before the setup step subscribed belong to the
// start (a start by D-Bus activation); afterwards each batch is one
// notification to every listener.
TEST(GioTaskLinkFacilityTest, DeliveredLinksJoinTheStartUntilSomeoneSubscribes) {
    GioTaskLinkFacility facility(true);
    facility.deliver({"velvinor://task/1"});

    std::vector<std::string> payloads;
    facility.subscribe([&](const std::string& payload) { payloads.push_back(payload); });
    auto links = facility.current_links();
    ASSERT_TRUE(links.ok() && links.value().has_value());
    EXPECT_EQ(hrefs(*links.value()), (std::vector<std::string>{"velvinor://task/1"}));
    EXPECT_TRUE(payloads.empty());

    facility.deliver({"velvinor://task/2", "velvinor://task/3"});
    facility.deliver({});
    EXPECT_EQ(payloads, (std::vector<std::string>{R"(["velvinor://task/2","velvinor://task/3"])"}));
    EXPECT_EQ(hrefs(*facility.current_links().value()), (std::vector<std::string>{"velvinor://task/1"}));
}

}  // namespace
}  // namespace velvinor::gtk
