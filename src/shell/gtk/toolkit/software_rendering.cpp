// GTK 4.8 and WebKitGTK 2.50 pick their GL paths even when GL is llvmpipe.
// Measured under Xvfb (no /dev/dri) with bench/startup: spawn to the page's
// load event 1264 ms with the GL paths, 520 ms with cairo and no accelerated
// compositing; the process tree's PSS 333 MiB against 153 MiB. Even then
// GTK opened GL on the display while starting and WebKit probed it again
// for its DMA-BUF renderer: with both switched off as well (see
// software_environment.hpp), 583 ms against 663 ms and the tree's RSS
// 416 MiB against 426 MiB (medians of 25 interleaved runs). Naming no
// render device to WebKit as well keeps Mesa and LLVM out of this process:
// the tree's RSS 376 MiB against 429 MiB and PSS 216 MiB against 235 MiB
// (medians of 15 interleaved runs); the first load call holds the main
// thread 25 ms instead of 72 ms, and spawn to the load event is 629 ms
// against 654 ms (medians of 20 interleaved runs on a busy machine).
// Machines with a GPU keep the toolkit's defaults. This can go when GTK
// chooses its renderer by the GL it finds.

#include "shell/gtk/toolkit/software_rendering.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/toolkit/software_environment.hpp"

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
    if (!rendering_in_software()) return;
    // Before any thread of the toolkit's or WebKit's reads the environment;
    // the web and network processes inherit it.
    const auto settings =
        software_rendering_environment(gtk_get_minor_version(), [](const char* name) { return g_getenv(name); });
    for (const EnvironmentSetting& setting : settings) g_setenv(setting.name, setting.value, TRUE);
}

void apply_software_rendering(WebKitSettings* settings) {
    if (rendering_in_software()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace velvinor::gtk
