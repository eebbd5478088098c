// The window's own keys and gestures on macOS, which no menu item shows:
// find in page (⌘F, ⌘G, ⇧⌘G), print (⌘P, and the page's window.print()
// through a channel of the shell's own), history within the app (⌘[, ⌘])
// and the zoom from a pinch. Objective-C++, main thread only.
#pragma once

#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#include "shell/window.hpp"

// The find bar over the page's top-right corner (mac_find_bar.mm): a search
// field, the previous and next buttons, what was found and a close button.
// What it shows is host/find_bar.hpp's.
@interface VelvinorFindBar : NSObject <NSSearchFieldDelegate>
- (instancetype)initWithView:(WKWebView*)view;
// Shows the bar with the keyboard in its field, the field's text selected.
- (void)open;
// Hides it and gives the keyboard back to the page.
- (void)close;
// With the bar hidden, these open it first.
- (void)next;
- (void)previous;
@end

// The keys and the print channel of one window's view. The view holds it;
// it holds the view weakly.
@interface VelvinorWindowKeys : NSObject <WKScriptMessageHandler>
- (instancetype)initWithSettings:(const velvinor::shell::WindowSettings&)settings;
// The view it serves, once there is one.
- (void)attachView:(WKWebView*)view;
// Before the first load: the top frame's script that turns window.print()
// into a message of the channel, and the channel's handler.
- (void)installInto:(WKUserContentController*)content;
// YES when `event` was one of the window's keys, which is then done.
- (BOOL)performKeyEquivalent:(NSEvent*)event;
// A pinch, as the View menu's zoom steps.
- (void)magnifyWithEvent:(NSEvent*)event;
@end
