// What a backend does with the navigation of a frame inside the page.
#pragma once

#include "url/url.hpp"

namespace velvinor::shell {

// Whether the engine loads `target` in a frame by itself: addresses of the
// schemes a web engine loads there (http, https, blob, data, about and
// javascript). Frames may go anywhere of those, as in a browser. Any other
// scheme (tg:, mailto:, the app's own velvinor:, file:) is one the engine
// cannot load in a page, so the frame's navigation goes to the window's
// navigation policy instead, which hands the address to the system or
// drops it, and the frame stays where it is.
bool frame_loads_by_itself(const url::Url& target);

}  // namespace velvinor::shell
