// The menu bar on macOS: the program's finished tree (the host's MenuTree)
// becomes the application's main menu. Objective-C++, main thread only.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>

#include "shell/menu.hpp"
#include "util/result.hpp"

namespace velvinor::macos {

// Builds the main menu from a bar of the host's MenuTree and seals the tree.
// Plain and check items report their id through `on_event` (a check item's
// mark flipped first, and from then on kept by its NSMenuItem); standard
// items send AppKit's own action messages along the responder chain, with
// AppKit's words and keys. Fails, changing nothing, when the bar is not a
// finished bar of a MenuTree or was installed before.
Result<NSMenu*> make_main_menu(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event);

}  // namespace velvinor::macos
