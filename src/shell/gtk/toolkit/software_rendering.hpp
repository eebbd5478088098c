#pragma once

#include <webkit/webkit.h>

namespace velvinor::gtk {

// True when the machine has no GPU render node, so every GL context would
// be a software one.
bool rendering_in_software();

// Before the toolkit draws anything: without a GPU, GTK's cairo renderer
// and WebKit without its accelerated compositor start in about half the
// time of their GL paths and use about half the memory.
void prefer_software_paths_without_gpu();

// The web view's share of the same choice.
void apply_software_rendering(WebKitSettings* settings);

}  // namespace velvinor::gtk
