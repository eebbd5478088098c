#include "shell/macos/mac_page_recovery.hpp"

#import <Network/Network.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "host/page_accessibility.hpp"
#include "shell/macos/mac_text.hpp"

namespace shell = velvinor::shell;
namespace url = velvinor::url;

// The error view's button calls back into C++ through a block; the block
// holds the recovery weakly (through the flag the recovery clears).
@interface VelvinorRecoveryTarget : NSObject
@property(nonatomic, copy) void (^action)(void);
- (void)fire:(id)sender;
@end

@implementation VelvinorRecoveryTarget
- (void)fire:(id)sender {
    if (self.action != nil) self.action();
}
@end

namespace velvinor::macos {

using Kind = shell::PageEvent::Kind;

struct MacPageRecovery::Widgets {
    NSBox* error_view = nil;
    NSTextField* title = nil;
    NSTextField* reason = nil;
    NSButton* retry = nil;
    NSProgressIndicator* loading = nil;
    VelvinorRecoveryTarget* target = nil;
    NSTimer* timer = nil;
    nw_path_monitor_t monitor = nil;
    bool network_up = true;
};

namespace {

shell::RecoveryTime now() {
    return std::chrono::duration_cast<shell::RecoveryTime>(std::chrono::steady_clock::now().time_since_epoch());
}

shell::PageEvent event(Kind kind) {
    shell::PageEvent made;
    made.kind = kind;
    made.now = now();
    return made;
}

bool abandoned(NSError* error) {
    if ([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled) return true;
    // Refused by a policy decision (WebKitErrorFrameLoadInterruptedByPolicyChange
    // and its kin), or turned into a download.
    return [error.domain isEqualToString:WKErrorDomain] || [error.domain isEqualToString:@"WebKitErrorDomain"];
}

// What broke the connection, for the program to tell the reason from: only
// a certificate is a question of security; a secure connection that failed
// otherwise (NSURLErrorSecureConnectionFailed, also a server that
// closed the connection during the handshake) is a server that does not
// answer.
shell::ConnectionFault fault_of(NSError* error) {
    using Fault = shell::ConnectionFault;
    if (![error.domain isEqualToString:NSURLErrorDomain]) return Fault::unknown;
    switch (error.code) {
        case NSURLErrorNotConnectedToInternet:
        case NSURLErrorInternationalRoamingOff:
        case NSURLErrorDataNotAllowed:
            return Fault::network_unreachable;
        case NSURLErrorCannotFindHost:
        case NSURLErrorDNSLookupFailed:
            return Fault::host_not_found;
        case NSURLErrorCannotConnectToHost:
            return Fault::refused;
        case NSURLErrorTimedOut:
            return Fault::timed_out;
        case NSURLErrorNetworkConnectionLost:
            return Fault::closed;
        case NSURLErrorSecureConnectionFailed:
            return Fault::tls_failed;
        case NSURLErrorClientCertificateRejected:
        case NSURLErrorClientCertificateRequired:
        case NSURLErrorServerCertificateHasBadDate:
        case NSURLErrorServerCertificateUntrusted:
        case NSURLErrorServerCertificateHasUnknownRoot:
        case NSURLErrorServerCertificateNotYetValid:
            return Fault::certificate_rejected;
        default:
            return Fault::unknown;
    }
}

NSURL* failing_address(NSError* error) {
    id address = error.userInfo[NSURLErrorFailingURLErrorKey];
    if ([address isKindOfClass:[NSURL class]]) return address;
    id text = error.userInfo[NSURLErrorFailingURLStringErrorKey];
    return [text isKindOfClass:[NSString class]] ? [NSURL URLWithString:text] : nil;
}

NSTextField* label(CGFloat size, NSFontWeight weight) {
    NSTextField* field = [NSTextField wrappingLabelWithString:@""];
    field.font = [NSFont systemFontOfSize:size weight:weight];
    field.alignment = NSTextAlignmentCenter;
    return field;
}

}  // namespace

MacPageRecovery::MacPageRecovery(WKWebView* view, shell::PageRecoveryHook hook)
    : view_(view), hook_(std::move(hook)), widgets_(std::make_unique<Widgets>()) {
    Widgets& w = *widgets_;
    // A plain box in the window's background colour over the whole page;
    // its text sits in the middle, clear of the window buttons.
    w.error_view = [[NSBox alloc] initWithFrame:view.bounds];
    w.error_view.boxType = NSBoxCustom;
    w.error_view.borderWidth = 0;
    w.error_view.titlePosition = NSNoTitle;
    w.error_view.contentViewMargins = NSZeroSize;
    w.error_view.fillColor = NSColor.windowBackgroundColor;
    w.error_view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    w.error_view.hidden = YES;

    w.title = label(20, NSFontWeightBold);
    w.reason = label(13, NSFontWeightRegular);
    w.target = [[VelvinorRecoveryTarget alloc] init];
    w.retry = [NSButton buttonWithTitle:@"" target:w.target action:@selector(fire:)];
    w.retry.keyEquivalent = @"\r";
    NSStackView* stack = [NSStackView stackViewWithViews:@[ w.title, w.reason, w.retry ]];
    stack.orientation = NSUserInterfaceLayoutOrientationVertical;
    stack.alignment = NSLayoutAttributeCenterX;
    stack.spacing = 12;
    stack.translatesAutoresizingMaskIntoConstraints = NO;
    NSView* content = w.error_view.contentView;
    [content addSubview:stack];
    [NSLayoutConstraint activateConstraints:@[
        [stack.centerXAnchor constraintEqualToAnchor:content.centerXAnchor],
        [stack.centerYAnchor constraintEqualToAnchor:content.centerYAnchor],
        [stack.widthAnchor constraintLessThanOrEqualToAnchor:content.widthAnchor constant:-96],
    ]];
    [view addSubview:w.error_view];

    w.loading = [[NSProgressIndicator alloc] init];
    w.loading.style = NSProgressIndicatorStyleBar;
    w.loading.indeterminate = YES;
    w.loading.hidden = YES;
    w.loading.accessibilityLabel = ns_string(shell::loading_bar_name);
    w.loading.translatesAutoresizingMaskIntoConstraints = NO;
    [view addSubview:w.loading];
    [NSLayoutConstraint activateConstraints:@[
        [w.loading.leadingAnchor constraintEqualToAnchor:view.leadingAnchor],
        [w.loading.trailingAnchor constraintEqualToAnchor:view.trailingAnchor],
        [w.loading.topAnchor constraintEqualToAnchor:view.topAnchor],
    ]];

    // The blocks below may be queued when the recovery goes; the flag they
    // share with it says whether it is still there.
    MacPageRecovery* self = this;
    std::shared_ptr<bool> alive = alive_;
    w.target.action = ^{
      if (*alive) self->feed(event(Kind::retry_pressed));
    };

    // Network.framework reports the path at once and on every change; only
    // a change to a usable path counts as the network coming back.
    w.monitor = nw_path_monitor_create();
    nw_path_monitor_set_queue(w.monitor, dispatch_get_main_queue());
    nw_path_monitor_set_update_handler(w.monitor, ^(nw_path_t path) {
      if (!*alive) return;
      const bool up = nw_path_get_status(path) == nw_path_status_satisfied;
      const bool came_back = up && !self->widgets_->network_up;
      self->widgets_->network_up = up;
      if (came_back) self->feed(event(Kind::network_available));
    });
    nw_path_monitor_start(w.monitor);
}

MacPageRecovery::~MacPageRecovery() { close(); }

void MacPageRecovery::close() {
    if (!*alive_) return;
    *alive_ = false;
    Widgets& w = *widgets_;
    [w.timer invalidate];
    w.timer = nil;
    w.target.action = nil;
    if (w.monitor != nil) nw_path_monitor_cancel(w.monitor);
    w.monitor = nil;
}

void MacPageRecovery::started() { feed(event(Kind::load_started)); }

void MacPageRecovery::committed(NSURL* address) {
    shell::PageEvent made = event(Kind::load_committed);
    made.address = address_of(address);
    feed(std::move(made));
}

void MacPageRecovery::finished() { feed(event(Kind::load_finished)); }

void MacPageRecovery::failed(NSError* error) {
    if (abandoned(error)) {
        feed(event(Kind::load_abandoned));
        return;
    }
    shell::PageEvent made = event(Kind::load_failed);
    made.address = address_of(failing_address(error));
    made.fault = fault_of(error);
    made.detail = utf8(error.localizedDescription);
    feed(std::move(made));
}

void MacPageRecovery::server_error(NSHTTPURLResponse* response) {
    shell::PageEvent made = event(Kind::load_failed);
    made.address = address_of(response.URL);
    made.failure = shell::LoadFailure::server_error;
    made.status = static_cast<int>(response.statusCode);
    // Looked up in any letter case; empty when absent.
    made.retry_after = utf8([response valueForHTTPHeaderField:@"Retry-After"]);
    made.date = utf8([response valueForHTTPHeaderField:@"Date"]);
    feed(std::move(made));
}

void MacPageRecovery::process_ended() {
    shell::PageEvent made = event(Kind::web_process_ended);
    made.detail = "the web content process ended";
    feed(std::move(made));
}

void MacPageRecovery::reload() { feed(event(Kind::reload_requested)); }

void MacPageRecovery::feed(shell::PageEvent made) {
    if (!*alive_) return;
    apply(hook_(made));
}

void MacPageRecovery::apply(const shell::PageRecoveryOutput& out) {
    Widgets& w = *widgets_;
    if (out.error_view) {
        w.title.stringValue = ns_string_or(out.error_view->title, @"");
        w.reason.stringValue = ns_string_or(out.error_view->reason, @"");
        w.retry.title = ns_string_or(out.error_view->retry, @"");
        w.error_view.hidden = NO;
    } else {
        w.error_view.hidden = YES;
    }
    if (out.loading_indicator && w.loading.hidden) [w.loading startAnimation:nil];
    if (!out.loading_indicator && !w.loading.hidden) [w.loading stopAnimation:nil];
    w.loading.hidden = !out.loading_indicator;

    [w.timer invalidate];
    w.timer = nil;
    if (out.wake_at) {
        const double wait = std::max<double>(0, static_cast<double>((*out.wake_at - now()).count()) / 1000.0);
        MacPageRecovery* self = this;
        std::shared_ptr<bool> alive = alive_;
        w.timer = [NSTimer timerWithTimeInterval:wait
                                         repeats:NO
                                           block:^(NSTimer*) {
                                             if (!*alive) return;
                                             self->widgets_->timer = nil;
                                             self->feed(event(Kind::timer));
                                           }];
        // In the common modes, so that a retry comes on time also while a
        // menu is open or the window is being resized (the default mode
        // alone does not run then).
        [NSRunLoop.mainRunLoop addTimer:w.timer forMode:NSRunLoopCommonModes];
    }

    if (out.stop_loading) [view_ stopLoading];
    if (out.load) {
        NSURL* address = [NSURL URLWithString:ns_string_or(out.load->href(), @"")];
        if (address != nil) [view_ loadRequest:[NSURLRequest requestWithURL:address]];
    }
}

}  // namespace velvinor::macos
