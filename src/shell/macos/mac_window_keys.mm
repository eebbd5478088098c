#include "shell/macos/mac_window_keys.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/wheel_zoom.hpp"
#include "shell/macos/mac_security_origin.hpp"
#include "shell/macos/mac_text.hpp"

namespace shell = velvinor::shell;
namespace url = velvinor::url;

namespace {

// The channel's name in the page's world; its own, beside the command
// bridge (which lives in a world of its own) and any other channel.
NSString* const print_handler_name = @"velvinorPrint";

// WebKit on macOS prints a page's window.print() only through a delegate
// method that is not public; the top frame's window.print() becomes a
// message of the channel instead. A frame's own window.print() stays the
// engine's (which does nothing), and the native side takes the message
// only from the top frame of the app's origin.
NSString* const print_script =
    @"(function () {\n"
     "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
     "  var channel = handlers && handlers.velvinorPrint;\n"
     "  if (!channel) return;\n"
     "  var post = channel.postMessage.bind(channel);\n"
     "  window.print = function print() { post(null); };\n"
     "})();\n";

}  // namespace

@implementation VelvinorWindowKeys {
    __weak WKWebView* _view;
    std::optional<url::Origin> _app;
    std::function<bool(const url::Url&)> _mayStepHistory;
    std::function<void(shell::ViewKey)> _onViewKey;
    shell::WheelZoom _pinch;
    VelvinorFindBar* _findBar;
}

- (instancetype)initWithSettings:(const shell::WindowSettings&)settings {
    self = [super init];
    if (self == nil) return nil;
    _app = settings.start_url.origin();
    _mayStepHistory = settings.may_step_history;
    _onViewKey = settings.on_view_key;
    return self;
}

- (void)attachView:(WKWebView*)view {
    _view = view;
}

- (void)installInto:(WKUserContentController*)content {
    [content addUserScript:[[WKUserScript alloc] initWithSource:print_script
                                                  injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                               forMainFrameOnly:YES]];
    [content addScriptMessageHandler:self name:print_handler_name];
}

// Only this window's view, its top frame, showing a page of the app's
// origin, as the command bridge takes its caller.
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message {
    WKWebView* view = _view;
    if (view == nil || message.webView != view || !message.frameInfo.isMainFrame) return;
    const std::optional<url::Origin> caller = velvinor::macos::origin_of(message.frameInfo.securityOrigin);
    if (!caller || !_app || !(*caller == *_app)) return;
    [self print];
}

- (void)print {
    WKWebView* view = _view;
    NSWindow* window = view.window;
    if (view == nil || window == nil) return;
    NSPrintOperation* operation = [view printOperationWithPrintInfo:[NSPrintInfo sharedPrintInfo]];
    // A sheet on the window, as the system's print dialog of a document.
    [operation runOperationModalForWindow:window delegate:nil didRunSelector:NULL contextInfo:nullptr];
}

- (VelvinorFindBar*)findBar {
    WKWebView* view = _view;
    if (_findBar == nil && view != nil) _findBar = [[VelvinorFindBar alloc] initWithView:view];
    return _findBar;
}

- (void)stepHistoryBack:(BOOL)back {
    WKWebView* view = _view;
    if (view == nil || !_mayStepHistory) return;
    WKBackForwardListItem* item = back ? view.backForwardList.backItem : view.backForwardList.forwardItem;
    if (item == nil) return;
    const std::optional<url::Url> neighbour = velvinor::macos::address_of(item.URL);
    if (!neighbour || !_mayStepHistory(*neighbour)) return;
    [view goToBackForwardListItem:item];
}

- (BOOL)performKeyEquivalent:(NSEvent*)event {
    if (event.type != NSEventTypeKeyDown) return NO;
    const NSEventModifierFlags modifiers =
        event.modifierFlags & (NSEventModifierFlagCommand | NSEventModifierFlagShift | NSEventModifierFlagOption |
                               NSEventModifierFlagControl);
    const bool command = modifiers == NSEventModifierFlagCommand;
    const bool command_shift = modifiers == (NSEventModifierFlagCommand | NSEventModifierFlagShift);
    NSString* key = event.charactersIgnoringModifiers.lowercaseString;
    if (key == nil) return NO;
    if (command && [key isEqualToString:@"f"]) {
        [[self findBar] open];
    } else if (command && [key isEqualToString:@"g"]) {
        [[self findBar] next];
    } else if (command_shift && [key isEqualToString:@"g"]) {
        [[self findBar] previous];
    } else if (command && [key isEqualToString:@"p"]) {
        [self print];
    } else if (command && [key isEqualToString:@"["]) {
        [self stepHistoryBack:YES];
    } else if (command && [key isEqualToString:@"]"]) {
        [self stepHistoryBack:NO];
    } else {
        return NO;
    }
    return YES;
}

- (void)magnifyWithEvent:(NSEvent*)event {
    const auto time_ms = static_cast<std::uint64_t>(event.timestamp * 1000);
    const shell::ZoomStep step = _pinch.feed(event.magnification, shell::WheelUnit::magnification, time_ms);
    if (step == shell::ZoomStep::none || !_onViewKey) return;
    _onViewKey(step == shell::ZoomStep::in ? shell::ViewKey::zoom_in : shell::ViewKey::zoom_out);
}

@end
