// The window `main` on macOS: an NSWindow whose content view is one
// WKWebView, the program's window and its webview in one object.
// Objective-C++, main thread only.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/commands.hpp"
#include "host/page_call.hpp"
#include "app/page_recovery.hpp"
#include "util/result.hpp"
#include "shell/window.hpp"

namespace velvinor::macos {

// What the application wants to hear from one window. Main thread.
struct WindowHooks {
    // A page's native command call, read out of WebKit; `window` shows the
    // calling page. Without it the page has no command bridge.
    std::function<shell::PageAnswer(const shell::PageCall& call, shell::Window& window)> page_call;
    // Once, when the window has closed; `window` is the one that has.
    std::function<void(const shell::Window& window)> closed;
    // The host whose certificate, when it equals `dev_certificate_der`, is
    // trusted (a development build's loopback server); none when empty.
    std::string pinned_host;
    std::string dev_certificate_der;
    // The page's loads and its process, answered with what the window shows
    // and does next (shell/page_recovery.hpp). Without it a failed page stays
    // as WebKit shows it.
    shell::PageRecoveryHook page_event;
};

class MacWindow;

// Makes the window, starts loading its first page and shows it.
Result<std::shared_ptr<MacWindow>> open_window(shell::WindowSettings settings, WindowHooks hooks);

class MacWindow final : public shell::Window, public shell::Webview {
public:
    struct Parts;
    explicit MacWindow(std::unique_ptr<Parts> parts);
    ~MacWindow() override;

    // The window's and the webview's label, which are one.
    std::string label() const override;
    shell::Webview& webview() override { return *this; }
    Status show() override;
    Status unminimize() override;
    Status set_focus() override;
    Status start_dragging() override;
    Status toggle_maximize() override;

    Result<url::Url> current_url() override;
    Status set_zoom(double factor) override;
    Status navigate(const url::Url& address) override;
    Status evaluate_script(std::string script) override;
    Status reload() override;

    // Main thread: closes the window, as the loop ends.
    void close();

    Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// The DER bytes of the first certificate of a PEM text; empty when there is
// none.
std::string der_from_pem(const std::string& pem);

}  // namespace velvinor::macos
