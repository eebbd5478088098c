#include "shell/gtk/toolkit/software_environment.hpp"

#include <cstring>

namespace velvinor::gtk {

// No file can lie under /dev/null, so opening this fails with ENOTDIR on any
// machine; WebKit then has no GBM device, as when it finds no render node.
const char* const no_render_device = "/dev/null/no-render-node";

std::vector<EnvironmentSetting> software_rendering_environment(unsigned gtk_minor_version,
                                                               const EnvironmentLookup& lookup) {
    std::vector<EnvironmentSetting> settings;
    auto set_unless_given = [&](const char* name, const char* value) {
        if (lookup(name) == nullptr) settings.push_back({name, value});
    };
    set_unless_given("GSK_RENDERER", "cairo");
    set_unless_given("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // WebKit reads any value but "0" as "disabled"; with the renderer on it
    // asks GTK for GL, and GL must then be there.
    const char* dmabuf_off = lookup("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (dmabuf_off != nullptr && std::strcmp(dmabuf_off, "0") == 0) return settings;
    if (gtk_minor_version >= 16) {
        set_unless_given("GDK_DISABLE", "gl");
    } else {
        set_unless_given("GDK_DEBUG", "gl-disable");
    }
    set_unless_given("WEBKIT_WEB_RENDER_DEVICE_FILE", no_render_device);
    return settings;
}

}  // namespace velvinor::gtk
