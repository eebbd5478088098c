// A native window on macOS: an NSWindow whose content view is one
// WKWebView, as the host drives it (host/platform.hpp). Objective-C++, main
// thread only.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <memory>
#include <string>

#include "host/platform.hpp"
#include "util/result.hpp"

namespace velvinor::macos {

// The certificate a development build trusts for the web application's
// host alone; no host or no certificate trusts nothing beyond the system's.
struct CertificatePin {
    std::string host;
    // The certificate's DER bytes.
    std::string der;
};

class MacWindow;

// Makes the window for `settings` (checked by the host), starts loading its
// first page and shows it.
Result<std::shared_ptr<MacWindow>> open_window(const shell::WindowSettings& settings, shell::WindowHooks hooks,
                                               CertificatePin pin);

class MacWindow final : public shell::PlatformWindow {
public:
    struct Parts;
    explicit MacWindow(std::unique_ptr<Parts> parts);
    MacWindow(const MacWindow&) = delete;
    MacWindow& operator=(const MacWindow&) = delete;
    ~MacWindow() override;

    Status show() override;
    Status unminimize() override;
    Status set_focus() override;
    Status start_dragging() override;
    Status toggle_maximize() override;

    Result<std::string> current_address() override;
    Status set_zoom(double factor) override;
    Status navigate(const url::Url& address) override;
    Status run_script(std::string script, std::function<void()> answered) override;
    Status reload() override;

    // Also when the user closes the window; `closed` runs the first time.
    void close() override;

    Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// The DER bytes of the first certificate of a PEM text; empty when there is
// none.
std::string der_from_pem(const std::string& pem);

}  // namespace velvinor::macos
