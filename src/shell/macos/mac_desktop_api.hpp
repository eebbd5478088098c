// What the page may use of the desktop on macOS 12, whose WKWebView has no
// Notification API and no Badging API: the page-start shim
// (host/web_notification_shim.js) in the top frame and its message handler
// of its own, which checks each message's frame and origin and goes to the
// system's notification centre (UNUserNotificationCenter) and the Dock; and
// the question the window's rules ask before the camera or the microphone.
// Objective-C++, main thread only.
#pragma once

#import <WebKit/WebKit.h>

#include <memory>

#include "shell/window.hpp"

namespace velvinor::macos {

class MacDesktopApi;

// Adds the shim and its handler to `content`, before the view is made.
std::shared_ptr<MacDesktopApi> install_desktop_api(WKUserContentController* content,
                                                   const shell::WindowSettings& settings);

// Once the window and its view exist.
void attach_desktop_api(MacDesktopApi& api, WKWebView* view, NSWindow* window);

// The window's close: questions and waiting answers go.
void close_desktop_api(MacDesktopApi& api);

// WKUIDelegate's question about the camera and the microphone (macOS 12),
// decided by the window's rules; without `api` it is refused.
void decide_media_capture(MacDesktopApi* api, WKWebView* view, WKSecurityOrigin* origin, WKFrameInfo* frame,
                          WKMediaCaptureType type, void (^decision)(WKPermissionDecision decision));

}  // namespace velvinor::macos
