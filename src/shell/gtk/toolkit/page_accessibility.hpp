// The web view as a screen reader meets it (host/page_accessibility.hpp
// decides). Toolkit module only.
#pragma once

#include <webkit/webkit.h>

namespace velvinor::gtk {

// Where the engine cannot join the page's tree to the window's (a toolkit
// before the AT-SPI socket, at build or at run time), names the view and
// says why its page cannot be read; elsewhere leaves it as the engine
// makes it. Main thread.
void describe_page_view(WebKitWebView* view);

}  // namespace velvinor::gtk
