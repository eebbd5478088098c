// Loads the toolkit module that sits next to the executable.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/gtk/ui_backend.hpp"

namespace velvinor::gtk {

// The module's file name, next to the executable.
inline constexpr char ui_module_file_name[] = "velvinor-gtk.so";

// Loads the module, opens the display and returns the backend. The module
// stays loaded for the life of the process: GTK cannot be unloaded. Main
// thread, in the primary copy only.
Result<std::unique_ptr<UiBackend>> load_ui_backend(UiBackendStart start);

}  // namespace velvinor::gtk
