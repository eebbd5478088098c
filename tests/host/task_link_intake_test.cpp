#include "host/task_link_intake.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

std::vector<std::string> hrefs(const std::vector<url::Url>& links) {
    std::vector<std::string> out;
    for (const url::Url& link : links) out.push_back(link.href());
    return out;
}

TEST(TaskLinkIntake, CurrentLinksAreTheStartArgumentsThatAreAbsoluteAddresses) {
    TaskLinkIntake facility(true);
    auto none = facility.current_links();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());

    facility.set_start_arguments({"--unknown-option", "velvinor://open", "relative/path", "velvinor://task/7"});
    auto links = facility.current_links();
    ASSERT_TRUE(links.ok());
    ASSERT_TRUE(links.value().has_value());
    EXPECT_EQ(hrefs(*links.value()), (std::vector<std::string>{"velvinor://open", "velvinor://task/7"}));
}

TEST(TaskLinkIntake, AnUnregisteredFacilitySaysSoInsteadOfListingNothing) {
    TaskLinkIntake facility(false);
    auto links = facility.current_links();
    ASSERT_FALSE(links.ok());
    EXPECT_EQ(links.error().text, "the task-link facility was not registered");
}

// Links the desktop delivers before the setup step subscribed belong to the
// start (a start by D-Bus activation); afterwards each batch is one
// notification to every listener.
TEST(TaskLinkIntake, DeliveredLinksJoinTheStartUntilSomeoneSubscribes) {
    TaskLinkIntake facility(true);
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
}  // namespace velvinor::shell
