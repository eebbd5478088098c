// A native window on macOS: an NSWindow whose content view is one
// WKWebView, as the host drives it (host/platform.hpp). Objective-C++, main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "host/platform.hpp"
#include "util/result.hpp"

namespace velvinor::macos {

// The certificate a development build trusts for the web application's
// host alone; without a host or a certificate only the system's trust counts.
struct CertificatePin {
    std::string host;
    // The certificate's DER bytes.
    std::string der;
};

// Makes the window for `settings` (checked by the host), starts loading its
// first page and shows it. The user's close (the close button, Close Window)
// only takes the NSWindow off the screen: it is not released, its page keeps
// running, and PlatformWindow::show brings the same window back (a Dock
// click, a task link), so the host's window `main` stays the one it knows.
// `hooks.closed` runs once, when PlatformWindow::close closes the window for
// good as the loop ends.
Result<std::shared_ptr<shell::PlatformWindow>> open_window(const shell::WindowSettings& settings,
                                                           shell::WindowHooks hooks, CertificatePin pin);

// The DER bytes of the first certificate of a PEM text; empty when there is
// none.
std::string der_from_pem(const std::string& pem);

}  // namespace velvinor::macos
