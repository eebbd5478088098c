#pragma once

#include <functional>
#include <vector>

namespace velvinor::gtk {

struct EnvironmentSetting {
    const char* name;
    const char* value;
};

// Reads one variable of the process environment; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The render device named to WebKit when there is none: a path that cannot
// be opened.
extern const char* const no_render_device;

// The variables to set, before the toolkit starts, on a machine without a
// GPU: GTK draws with cairo and never opens GL, and WebKit leaves its
// DMA-BUF renderer (whose GL probe would find GL switched off and say so on
// standard error) for the software path the web views take anyway.
//
// With the DMA-BUF renderer off, WebKit is also told the render device
// instead of looking for one: otherwise, as it starts each web process, it
// opens an EGL display on the desktop only to ask it for the device, and
// that loads Mesa's software driver and LLVM into the program's own
// process, which never draws with GL (WebKitGTK 2.50).
//
// A variable the user set is left as it is, and GL stays on when the user
// asked for the DMA-BUF renderer, which needs it and the real device
// lookup. `gtk_minor_version` is the running GTK 4's: 4.16 moved the GL
// switch from GDK_DEBUG to GDK_DISABLE.
std::vector<EnvironmentSetting> software_rendering_environment(unsigned gtk_minor_version,
                                                               const EnvironmentLookup& lookup);

}  // namespace velvinor::gtk
