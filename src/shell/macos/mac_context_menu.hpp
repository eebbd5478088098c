// The page's context menu on macOS: the web view's menu rebuilt as
// host/context_menu.hpp decides, as it opens. Objective-C++, main thread.
#pragma once

#import <AppKit/AppKit.h>

namespace velvinor::macos {

// Takes out of `menu` (the one the web view is about to show) the items
// that would open a second window or save through the engine, gives the
// others the app's words, and makes its Reload the View menu's refresh.
//
// macOS 12 has no public API for the web view's context menu: this works on
// the NSMenu that -[NSView willOpenMenu:withEvent:] hands over, and tells
// WebKit's items apart by their `identifier`, whose values WebKit's own
// source gives (WKMenuItemIdentifier...) but no public header of the SDK
// declares. An item whose identifier is not among them is left as it is.
void rebuild_context_menu(NSMenu* menu);

}  // namespace velvinor::macos
