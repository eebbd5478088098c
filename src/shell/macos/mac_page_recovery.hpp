// The macOS side of a page's recovery: WKNavigationDelegate's reports become
// shell::PageEvent values for the window's recovery hook, and its answers become
// the shell's error view over the page, a loading bar, a timer and loads.
// Objective-C++, main thread only.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <functional>
#include <memory>

#include "shell/page_events.hpp"

namespace velvinor::macos {

class MacPageRecovery {
public:
    // Lays the error view and the loading bar over `view` and watches the
    // network. `hook` decides.
    MacPageRecovery(WKWebView* view, shell::PageRecoveryHook hook);
    MacPageRecovery(const MacPageRecovery&) = delete;
    MacPageRecovery& operator=(const MacPageRecovery&) = delete;
    ~MacPageRecovery();

    // What the navigation delegate reports, for the top frame.
    void started();
    void committed(NSURL* address);
    void finished();
    // A failed provisional or committed navigation; cancelled and refused
    // ones count as abandoned.
    void failed(NSError* error);
    // A response of the top frame with a server error or "too many
    // requests", which is cancelled; its Retry-After and Date headers go
    // with it.
    void server_error(NSHTTPURLResponse* response);
    void process_ended();

    void reload();
    // Stops the timer and the network monitor; nothing is reported after it.
    void close();

    struct Widgets;

private:
    void feed(shell::PageEvent event);
    void apply(const shell::PageRecoveryOutput& out);

    WKWebView* view_;
    shell::PageRecoveryHook hook_;
    std::unique_ptr<Widgets> widgets_;
    // False from close() on.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velvinor::macos
