#include "app/window_geometry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "build_settings/web_app.hpp"
#include "test_shell.hpp"

namespace velvinor::shell {

void PrintTo(const WindowGeometry& g, std::ostream* out) {
    *out << g.width << "x" << g.height;
    if (g.position) *out << "+" << g.position->x << "+" << g.position->y;
    if (g.maximized) *out << " maximized";
    if (g.full_screen) *out << " full screen";
}

}  // namespace velvinor::shell

namespace velvinor {
namespace {

using shell::ScreenFacts;
using shell::ScreenPoint;
using shell::ScreenRect;
using shell::WindowGeometry;
using testing::Call;

constexpr shell::LogicalSize default_size{1200, 800};
// A 1920×1080 screen with a 32 px panel at its top, and a second one to
// its right.
const ScreenRect main_screen{0, 32, 1920, 1048};
const ScreenRect right_screen{1920, 0, 1280, 1024};

WindowGeometry geometry(int width, int height, std::optional<ScreenPoint> at = std::nullopt, bool maximized = false,
                        bool full_screen = false) {
    return WindowGeometry{width, height, at, maximized, full_screen};
}

TEST(PlaceWindow, TheKeptSizeAndPlaceComeBackWithinTheScreens) {
    const ScreenFacts x11{{main_screen, right_screen}, true, std::nullopt};
    const ScreenFacts wayland{{main_screen}, false, std::nullopt};
    const ScreenFacts unknown{{}, true, std::nullopt};
    struct Case {
        std::optional<WindowGeometry> stored;
        ScreenFacts facts;
        WindowGeometry expected;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, x11, geometry(1200, 800), "nothing kept: the default, placed by the system"},
        {geometry(900, 700, ScreenPoint{100, 132}), x11, geometry(900, 700, ScreenPoint{100, 132}), "as kept"},
        {geometry(900, 700, ScreenPoint{2000, 100}), x11, geometry(900, 700, ScreenPoint{2000, 100}),
         "on the second screen"},
        {geometry(900, 700, ScreenPoint{100, 132}), wayland, geometry(900, 700), "Wayland: size only"},
        {geometry(200, 100), x11, geometry(375, 480), "never smaller than the least size"},
        {geometry(5000, 4000), x11, geometry(1920, 1048), "never larger than the first screen's work area"},
        {geometry(5000, 4000, ScreenPoint{1950, 10}), x11, geometry(1280, 1024, ScreenPoint{1920, 0}),
         "nor than its own screen's, and then wholly on it"},
        {geometry(900, 700, ScreenPoint{-5000, 200}), x11, geometry(900, 700), "off every screen: placed anew"},
        {geometry(900, 700, ScreenPoint{1900, 200}), x11, geometry(900, 700, ScreenPoint{1920, 200}),
         "20 px on the main screen: too little there, onto the second"},
        {geometry(900, 700, ScreenPoint{-840, 500}), x11, geometry(900, 700, ScreenPoint{0, 380}),
         "hanging off the left and bottom edges: moved on"},
        {geometry(900, 700, ScreenPoint{-880, 500}), x11, geometry(900, 700), "only 20 px showing: placed anew"},
        {geometry(900, 700, ScreenPoint{100, 132}, true), x11, geometry(900, 700, ScreenPoint{100, 132}, true),
         "maximized, with the size to come back to"},
        {geometry(900, 700, std::nullopt, false, true), wayland, geometry(900, 700, std::nullopt, false, true),
         "full screen"},
        {geometry(5000, 100, ScreenPoint{10, 10}), unknown, geometry(5000, 480),
         "no screen known: only the least size holds, and no place can be told to show"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_window(c.stored, c.facts, default_size), c.expected) << c.why;
    }
}

TEST(PlaceWindow, AFrameTheSystemKeptWinsOverTheStoreButNotItsStates) {
    ScreenFacts mac{{main_screen}, true, geometry(1000, 600, ScreenPoint{50, 60})};
    EXPECT_EQ(place_window(geometry(700, 500, ScreenPoint{300, 300}, true), mac, default_size),
              geometry(1000, 600, ScreenPoint{50, 60}, true));
    mac.kept_by_system = geometry(3000, 600, ScreenPoint{-2990, 60});
    EXPECT_EQ(place_window(std::nullopt, mac, default_size), geometry(1920, 600))
        << "clamped and dropped as the store's would be";
}

TEST(WindowGeometryStore, ReadsWhatWasKeptAndPassesOverWhatIsNotASize) {
    testing::Recorder recorder;
    testing::TestSettingsStore store(recorder);
    EXPECT_EQ(read_window_geometry(store), std::nullopt) << "nothing kept";

    ASSERT_TRUE(keep_window_geometry(store, geometry(900, 700, ScreenPoint{-40, 132})).ok());
    EXPECT_EQ(read_window_geometry(store), geometry(900, 700, ScreenPoint{-40, 132}));

    struct Case {
        const char* key;
        std::int64_t value;
        std::optional<WindowGeometry> expected;
    };
    const Case cases[] = {
        {window_width_key, 0, std::nullopt},
        {window_width_key, -900, std::nullopt},
        {window_height_key, 0, std::nullopt},
        {window_width_key, std::int64_t{1} << 40, geometry(2147483647, 700, ScreenPoint{-40, 132})},
        {window_x_key, std::int64_t{1} << 40, geometry(900, 700)},
        {window_y_key, -(std::int64_t{1} << 21), geometry(900, 700)},
        {window_placed_key, 0, geometry(900, 700)},
    };
    for (const Case& c : cases) {
        testing::TestSettingsStore changed(recorder);
        changed.values = store.values;
        changed.values[c.key] = c.value;
        EXPECT_EQ(read_window_geometry(changed), c.expected) << c.key << "=" << c.value;
    }
}

TEST(WindowGeometryStore, KeepsTheFreeSizeWhileMaximizedAndWritesOnlyWhatChanged) {
    testing::Recorder recorder;
    testing::TestSettingsStore store(recorder);
    ASSERT_TRUE(keep_window_geometry(store, geometry(900, 700, ScreenPoint{100, 132})).ok());
    recorder.clear();

    ASSERT_TRUE(keep_window_geometry(store, geometry(1920, 1048, ScreenPoint{0, 32}, true)).ok());
    EXPECT_EQ(recorder.calls(), (std::vector<Call>{{"settings.set_bool", "WindowMaximized=true"}}));
    EXPECT_EQ(read_window_geometry(store), geometry(900, 700, ScreenPoint{100, 132}, true));

    recorder.clear();
    ASSERT_TRUE(keep_window_geometry(store, geometry(1000, 700, std::nullopt)).ok());
    EXPECT_EQ(recorder.calls(), (std::vector<Call>{{"settings.set_integer", "WindowWidth=1000"},
                                                   {"settings.set_bool", "WindowPlaced=false"},
                                                   {"settings.set_bool", "WindowMaximized=false"}}));
    EXPECT_EQ(read_window_geometry(store), geometry(1000, 700));

    recorder.clear();
    ASSERT_TRUE(keep_window_geometry(store, geometry(1000, 700, std::nullopt)).ok());
    EXPECT_TRUE(recorder.calls().empty()) << "nothing changed, nothing written";

    recorder.refuse("settings.set_bool", "read-only folder");
    const Status kept = keep_window_geometry(store, geometry(1000, 700, std::nullopt, false, true));
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error().text, "read-only folder");
}

TEST(WindowGeometryStore, TheMainWindowComesBackAsKeptAndKeepsWhatItReports) {
    testing::TestApp app(testing::test_context());
    app.test_settings().values[window_width_key] = std::int64_t{100};
    app.test_settings().values[window_height_key] = std::int64_t{700};
    const shell::WindowSettings settings = main_window_settings(app, web_app_base_url());
    ASSERT_TRUE(settings.restore_geometry && settings.keep_geometry);
    EXPECT_EQ(settings.restore_geometry(ScreenFacts{{main_screen}, true, std::nullopt}), geometry(375, 700));
    EXPECT_EQ(settings.restore_geometry(ScreenFacts{}), geometry(375, 700));

    app.recorder.clear();
    settings.keep_geometry(geometry(800, 600, ScreenPoint{5, 40}));
    EXPECT_EQ(read_window_geometry(app.test_settings()), geometry(800, 600, ScreenPoint{5, 40}));

    app.recorder.refuse("settings.set_integer", "disk full");
    ::testing::internal::CaptureStderr();
    settings.keep_geometry(geometry(810, 600, ScreenPoint{5, 40}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not save the Velvinor window's size: disk full\n");
}

}  // namespace
}  // namespace velvinor
