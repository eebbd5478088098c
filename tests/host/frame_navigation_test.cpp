#include "host/frame_navigation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor::shell {
namespace {

TEST(FrameNavigation, TheEngineLoadsWebSchemesAndThePolicyTakesTheRest) {
    struct Case {
        std::string address;
        bool by_itself;
    };
    const Case cases[] = {
        {"https://video.example/embed/1", true},
        {"http://plain.example/", true},
        {"HTTPS://UPPER.example/", true},
        {"blob:https://app.example/1b4e28ba-2fa1-11d2-883f-0016d3cca427", true},
        {"data:text/html,<p>x</p>", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"javascript:void(0)", true},
        {"tg://resolve?domain=team", false},
        {"mailto:team@example.com", false},
        {"velvinor://task/42", false},
        {"file:///etc/passwd", false},
        {"ftp://files.example/", false},
        {"httpx://lookalike.example/", false},
    };
    for (const Case& c : cases) {
        auto target = url::Url::parse(c.address);
        ASSERT_TRUE(target) << c.address;
        EXPECT_EQ(frame_loads_by_itself(*target), c.by_itself) << c.address;
    }
}

}  // namespace
}  // namespace velvinor::shell
