// GTK 4.8 and WebKitGTK 2.50 pick their GL paths even when GL is llvmpipe.
// Measured under Xvfb (no /dev/dri) with bench/startup: spawn to the page's
// load event 1264 ms with the GL paths, 520 ms with cairo and no accelerated
// compositing; the process tree's PSS 333 MiB against 153 MiB. Machines with
// a GPU keep the toolkit's defaults. This can go when GTK chooses its
// renderer by the GL it finds.

#include "shell/gtk/toolkit/software_rendering.hpp"

#include <glib.h>

namespace velvinor::gtk {

namespace {

bool has_render_node() {
    GDir* nodes = g_dir_open("/dev/dri", 0, nullptr);
    if (!nodes) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(nodes)) {
        if (g_str_has_prefix(name, "renderD")) {
            found = true;
            break;
        }
    }
    g_dir_close(nodes);
    return found;
}

}  // namespace

bool rendering_in_software() {
    // Looked up once: the toolkit and every web view must make the same choice.
    static const bool software = !has_render_node();
    return software;
}

void prefer_software_paths_without_gpu() {
    // Not overwriting: whoever set the toolkit's own variable keeps it.
    if (rendering_in_software()) g_setenv("GSK_RENDERER", "cairo", FALSE);
}

void apply_software_rendering(WebKitSettings* settings) {
    if (rendering_in_software()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace velvinor::gtk
