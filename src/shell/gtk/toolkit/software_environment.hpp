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

// The variables to set, before the toolkit starts, on a machine without a
// GPU: GTK draws with cairo and never opens GL, and WebKit leaves its
// DMA-BUF renderer (whose GL probe would find GL switched off and say so on
// standard error) for the software path the web views take anyway. A
// variable the user set is left as it is, and GL stays on when the user
// asked for the DMA-BUF renderer, which needs it. `gtk_minor_version` is the
// running GTK 4's: 4.16 moved the GL switch from GDK_DEBUG to GDK_DISABLE.
std::vector<EnvironmentSetting> software_rendering_environment(unsigned gtk_minor_version,
                                                               const EnvironmentLookup& lookup);

}  // namespace velvinor::gtk
