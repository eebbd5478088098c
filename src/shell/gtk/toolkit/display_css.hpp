// A style sheet of ours for the widgets of a display, added once.
#pragma once

#include <gtk/gtk.h>

namespace velvinor::gtk {

// Adds `css` for every widget on `display` at the application's priority,
// unless the sheet named `key` is there already; the display keeps it for
// as long as it lives. Nothing for no display.
void add_display_css_once(GdkDisplay* display, const char* key, const char* css);

}  // namespace velvinor::gtk
