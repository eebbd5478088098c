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
// the tree's words and AppKit's keys. Fails, changing nothing, when the bar
// is not a finished bar of a MenuTree or was installed before.
// The Edit menu gets the items a Mac program's has beyond the tree's
// (Paste and Match Style, Delete, Find, Spelling and Grammar, Substitutions,
// Transformations, Speech), sent along the responder chain.
Result<NSMenu*> make_main_menu(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event);

// The web view's first look at a key equivalent, before the page gets it:
// performs the item of the installed main menu whose key the menu tree
// takes before the page (host/menu_keys.hpp), and says whether there was
// one. AppKit matches the event against the items as it does for the
// menu bar.
bool perform_before_page_key(NSEvent* event);

}  // namespace velvinor::macos
