#include "shell/gtk/toolkit/software_environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velvinor::gtk {
namespace {

using Environment = std::map<std::string, std::string>;

struct Case {
    const char* what;
    unsigned gtk_minor;
    Environment given;
    Environment set;
};

// What a start without a GPU adds to the environment, for GTK before and
// after the GL switch moved, and around each variable a user may have set.
TEST(SoftwareRenderingEnvironment, AddsOnlyWhatTheUserLeftOpen) {
    const std::string none = no_render_device;
    const Case cases[] = {
        {"nothing given, GTK 4.8",
         8,
         {},
         {{"GSK_RENDERER", "cairo"},
          {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
          {"GDK_DEBUG", "gl-disable"},
          {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
        {"nothing given, GTK 4.16",
         16,
         {},
         {{"GSK_RENDERER", "cairo"},
          {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
          {"GDK_DISABLE", "gl"},
          {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
        {"the user's renderer and debug flags stay",
         8,
         {{"GSK_RENDERER", "ngl"}, {"GDK_DEBUG", "events"}},
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
        {"the user's GDK_DISABLE stays",
         18,
         {{"GDK_DISABLE", "vulkan"}},
         {{"GSK_RENDERER", "cairo"},
          {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
          {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
        {"the user's render device stays",
         8,
         {{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129"}},
         {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GDK_DEBUG", "gl-disable"}}},
        {"DMA-BUF renderer off by the user: GL goes off too",
         8,
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "yes"}},
         {{"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", none}}},
        {"DMA-BUF renderer asked for: GL and the device lookup stay",
         8,
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
         {{"GSK_RENDERER", "cairo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lookup = [&c](const char* name) -> const char* {
            auto found = c.given.find(name);
            return found == c.given.end() ? nullptr : found->second.c_str();
        };
        Environment set;
        for (const EnvironmentSetting& setting : software_rendering_environment(c.gtk_minor, lookup)) {
            EXPECT_TRUE(set.emplace(setting.name, setting.value).second) << setting.name << " set twice";
        }
        EXPECT_EQ(set, c.set);
    }
}

}  // namespace
}  // namespace velvinor::gtk
