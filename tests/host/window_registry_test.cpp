#include "host/window_registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

std::shared_ptr<testing::TestWindow> window(testing::Recorder& recorder, const std::string& label) {
    return std::make_shared<testing::TestWindow>(recorder, testing::window_settings(label, testing::parse_url("https://a.example/")));
}

// A window that has gone leaves the registry, but never takes a later
// window of the same label with it.
TEST(WindowRegistry, RemovingAGoneWindowLeavesItsSuccessor) {
    testing::Recorder recorder;
    WindowRegistry registry;
    auto first = window(recorder, "main");
    registry.add(first);
    EXPECT_EQ(registry.find("main"), first);
    EXPECT_EQ(registry.find("other"), nullptr);

    auto second = window(recorder, "main");
    registry.add(second);
    registry.remove(*first);
    EXPECT_EQ(registry.find("main"), second);
    registry.remove(*second);
    EXPECT_EQ(registry.find("main"), nullptr);

    registry.add(first);
    registry.add(window(recorder, "help"));
    EXPECT_EQ(registry.take_all().size(), 2u);
    EXPECT_EQ(registry.find("main"), nullptr);
}

TEST(WindowRegistry, SettingsAWindowNeeds) {
    testing::Recorder recorder;
    WindowRegistry registry;
    registry.add(window(recorder, "main"));
    auto settings = [](std::string label) {
        WindowSettings s = testing::window_settings(std::move(label), testing::parse_url("https://a.example/"));
        s.native_file_drop = false;
        s.on_navigation = [](const NavigationRequest&) { return true; };
        s.on_new_window = [](const NavigationRequest&) {};
        return s;
    };
    EXPECT_TRUE(check_window_settings(settings("help"), registry).ok());

    struct Case {
        const char* what;
        WindowSettings settings;
        const char* error;
    };
    Case cases[] = {
        {"no label", settings(""), "a window needs a label"},
        {"taken label", settings("main"), "a window labelled 'main' already exists"},
        {"no navigation policy", settings("help"), "a window needs a navigation and a new-window policy"},
        {"no new-window policy", settings("help"), "a window needs a navigation and a new-window policy"},
        {"drops for the shell", settings("help"),
         "this shell has no drop handling of its own; set native_file_drop to false"},
        {"no width", settings("help"), "the window size must be positive"},
        {"negative minimum height", settings("help"), "the window size must be positive"},
    };
    cases[2].settings.on_navigation = nullptr;
    cases[3].settings.on_new_window = nullptr;
    cases[4].settings.native_file_drop = true;
    cases[5].settings.inner_size.width = 0;
    cases[6].settings.min_inner_size.height = -1;
    for (const Case& c : cases) {
        Status checked = check_window_settings(c.settings, registry);
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error().text, c.error) << c.what;
    }
}

}  // namespace
}  // namespace velvinor::shell
