#include "app/navigation_policy.hpp"

#include <gtest/gtest.h>

#include "test_shell.hpp"

namespace velvinor {
namespace {

using testing::Call;
using testing::parse_url;

const url::Origin& app_origin() {
    static const url::Origin origin = parse_url("https://app.velvinor.example/").origin();
    return origin;
}

struct NavigationCase {
    const char* target;
    bool stays;
    bool opened;  // handed to the system opener
};

TEST(NavigationPolicy, SortsTargetsByOriginAndScheme) {
    const NavigationCase cases[] = {
        {"https://app.velvinor.example/", true, false},
        {"https://app.velvinor.example/tasks/7?view=board#comment-3", true, false},
        {"https://app.velvinor.example:443/settings", true, false},
        {"https://APP.velvinor.example/upper", true, false},
        {"blob:https://app.velvinor.example/0b5f0d5c-3f1a-4e59-9b5e-0a7c1f0c9a11", true, false},
        {"http://app.velvinor.example/", false, true},
        {"https://app.velvinor.example:8443/", false, true},
        {"https://eu.app.velvinor.example/", false, true},
        {"https://velvinor.example/", false, true},
        {"https://example.org/page", false, true},
        {"tg://resolve?domain=velvinor", false, true},
        {"mailto:team@velvinor.example", false, true},
        {"file:///etc/hostname", false, false},
        {"ftp://app.velvinor.example/", false, false},
        {"data:text/html,<p>hi</p>", false, false},
        {"about:blank", false, false},
        {"blob:https://example.org/0b5f0d5c-3f1a-4e59-9b5e-0a7c1f0c9a11", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const NavigationCase& c : cases) {
        testing::Recorder recorder;
        testing::TestOpener opener(recorder);
        EXPECT_EQ(allow_navigation(opener, app_origin(), parse_url(c.target)), c.stays) << c.target;
        std::vector<Call> expected;
        if (c.opened) expected.push_back({"opener.open", parse_url(c.target).href()});
        EXPECT_EQ(recorder.calls(), expected) << c.target;
    }
}

TEST(NavigationPolicy, NewWindowIsAlwaysRefusedAndForeignSchemesAreDropped) {
    const std::pair<const char*, bool> cases[] = {
        {"https://app.velvinor.example/tasks/1", true},  // even the app's own origin
        {"https://example.org/", true},
        {"mailto:team@velvinor.example", true},
        {"about:blank", false},
        {"file:///tmp/x", false},
    };
    for (const auto& [target, opened] : cases) {
        testing::Recorder recorder;
        testing::TestOpener opener(recorder);
        handle_new_window(opener, parse_url(target));
        EXPECT_EQ(recorder.calls_of("opener.open").size(), opened ? 1u : 0u) << target;
    }
}

TEST(NavigationPolicy, OpenerThatCannotStartIsReportedAndNavigationStaysRefused) {
    testing::Recorder recorder;
    testing::TestOpener opener(recorder);
    recorder.refuse("opener.open", "No such file or directory");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(allow_navigation(opener, app_origin(), parse_url("https://example.org/")));
    handle_new_window(opener, parse_url("tg://resolve?domain=x"));
    open_external(opener, parse_url("about:blank"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not open the link: No such file or directory\n"
              "Could not open the link: No such file or directory\n");
}

}  // namespace
}  // namespace velvinor
