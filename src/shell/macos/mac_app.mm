// The macOS platform under the host: NSApplication with a delegate, the
// single-instance hand-over through a CFMessagePort named after the
// application identifier, task links as kAEGetURL Apple Events, and the
// main queue as the one way onto the main thread.
#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.hpp"
#include "shell/macos/mac_facilities.hpp"
#include "shell/macos/mac_menu.hpp"
#include "shell/macos/mac_text.hpp"
#include "shell/macos/mac_window.hpp"
#include "util/json_text.hpp"

namespace shell = velvinor::shell;

namespace velvinor::macos {
class MacPlatform;
}

@interface VelvinorAppDelegate : NSObject <NSApplicationDelegate>
@property(nonatomic, assign) velvinor::macos::MacPlatform* platform;
- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)reply;
@end

namespace velvinor::macos {

// How long a second start waits for the running copy to take its
// arguments.
constexpr CFTimeInterval hand_over_timeout = 5.0;

class MacPlatform final : public shell::Platform {
public:
    MacPlatform(const shell::ShellConfig& config, int argc, char** argv)
        : app_id_(config.app_id),
          pin_{config.web_app_host, der_from_pem(config.dev_certificate_pem)},
          pin_unreadable_(!config.dev_certificate_pem.empty() && pin_.der.empty()),
          settings_(config.app_id),
          opener_(config.system_opener) {
        for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i]);
    }
    MacPlatform(const MacPlatform&) = delete;
    MacPlatform& operator=(const MacPlatform&) = delete;
    ~MacPlatform() override { close_port(); }

    bool is_main_thread() const override { return NSThread.isMainThread; }

    // A job queued before the loop ended but not yet run is dropped when
    // its turn comes; nobody ever waits for one.
    bool post(std::function<void()> job) override {
        if (queue_closed_->load()) return false;
        std::shared_ptr<std::atomic<bool>> closed = queue_closed_;
        dispatch_async(dispatch_get_main_queue(), ^{
          if (!closed->load()) job();
        });
        return true;
    }

    Result<shell::RunEnd> run(bool single_instance, shell::PlatformEvents& events) override;
    void quit() override;

    Result<std::shared_ptr<shell::PlatformWindow>> open_window(const shell::WindowSettings& settings,
                                                                shell::WindowHooks hooks) override {
        if (pin_unreadable_) return Error{"cannot read the development certificate"};
        return macos::open_window(settings, std::move(hooks), pin_);
    }

    Status install_menu_bar(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event) override {
        auto menu = make_main_menu(bar, std::move(on_event));
        if (!menu) return menu.error();
        NSApp.mainMenu = menu.value();
        return {};
    }

    shell::SettingsStore& settings() override { return settings_; }
    shell::Pasteboard& pasteboard() override { return pasteboard_; }
    shell::SystemOpener& system_opener() override { return opener_; }
    shell::RandomSource& random_source() override { return random_; }

    // The delegate's calls, on the main thread.
    void will_finish_launching(VelvinorAppDelegate* delegate);
    void did_finish_launching();
    void reopen() {
        if (events_ != nullptr) events_->reopen();
    }
    void deliver_link(std::string link) {
        if (events_ != nullptr) events_->links_delivered({std::move(link)});
    }
    // AppKit is about to end the process (Quit, logout, restart, shut
    // down): the run's end happens here, since terminate: exits without
    // returning from the loop.
    void will_terminate() { end_of_run(); }

private:
    // The running copy's side of the hand-over, on the main thread.
    static CFDataRef hand_over_reply(CFMessagePortRef, SInt32, CFDataRef data, void* info) {
        if (data == nullptr) return nullptr;
        std::string payload(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                            static_cast<std::size_t>(CFDataGetLength(data)));
        static_cast<MacPlatform*>(info)->take_hand_over(payload);
        return nullptr;
    }
    void take_hand_over(const std::string& payload);

    // True when this is the running copy; false when the arguments went to
    // the running copy, which then carries on alone; an error when a copy
    // holds the name but does not answer.
    Result<bool> claim_single_instance();
    void close_port();
    void fail(Error error);
    // The loop's end, once: no more jobs, the host closes the windows, the
    // single-instance port goes.
    void end_of_run();

    std::vector<std::string> arguments_;
    std::string app_id_;
    CertificatePin pin_;
    bool pin_unreadable_;
    UserDefaultsStore settings_;
    GeneralPasteboard pasteboard_;
    SpawnOpener opener_;
    EntropyRandomSource random_;
    std::shared_ptr<std::atomic<bool>> queue_closed_ = std::make_shared<std::atomic<bool>>(false);
    shell::PlatformEvents* events_ = nullptr;
    std::optional<Error> failure_;
    CFMessagePortRef port_ = nullptr;
    CFRunLoopSourceRef port_source_ = nullptr;
};

Result<bool> MacPlatform::claim_single_instance() {
    NSString* name = [ns_string(app_id_) stringByAppendingString:@".instance"];
    CFMessagePortContext context{0, this, nullptr, nullptr, nullptr};
    Boolean should_free = false;
    port_ = CFMessagePortCreateLocal(nullptr, (__bridge CFStringRef)name, &hand_over_reply, &context, &should_free);
    if (port_ != nullptr) {
        port_source_ = CFMessagePortCreateRunLoopSource(nullptr, port_, 0);
        CFRunLoopAddSource(CFRunLoopGetMain(), port_source_, kCFRunLoopCommonModes);
        return true;
    }
    // Another copy owns the name: it gets the working directory and the
    // arguments, as one JSON array.
    CFMessagePortRef remote = CFMessagePortCreateRemote(nullptr, (__bridge CFStringRef)name);
    if (remote != nullptr) {
        std::vector<std::string> handed{utf8(NSFileManager.defaultManager.currentDirectoryPath)};
        handed.insert(handed.end(), arguments_.begin(), arguments_.end());
        const std::string payload = util::json_string_array(handed);
        NSData* data = [NSData dataWithBytes:payload.data() length:payload.size()];
        const SInt32 sent = CFMessagePortSendRequest(remote, 1, (__bridge CFDataRef)data, hand_over_timeout,
                                                     0, nullptr, nullptr);
        CFMessagePortInvalidate(remote);
        CFRelease(remote);
        if (sent == kCFMessagePortSuccess) return false;
        if (sent == kCFMessagePortSendTimeout || sent == kCFMessagePortReceiveTimeout) {
            return Error{"Velvinor is running but does not respond"};
        }
    }
    // The copy that held the name has gone in between: this one runs alone.
    std::fputs("Velvinor: no single-instance hand-over, running as a copy of its own\n", stderr);
    return true;
}

void MacPlatform::close_port() {
    if (port_source_ != nullptr) {
        CFRunLoopRemoveSource(CFRunLoopGetMain(), port_source_, kCFRunLoopCommonModes);
        CFRelease(port_source_);
        port_source_ = nullptr;
    }
    if (port_ != nullptr) {
        CFMessagePortInvalidate(port_);
        CFRelease(port_);
        port_ = nullptr;
    }
}

void MacPlatform::take_hand_over(const std::string& payload) {
    if (events_ == nullptr) return;
    NSData* data = [NSData dataWithBytes:payload.data() length:payload.size()];
    NSArray* texts = [NSJSONSerialization JSONObjectWithData:data options:0 error:nil];
    if (![texts isKindOfClass:[NSArray class]] || texts.count == 0) return;
    std::vector<std::string> arguments;
    for (id text in texts) {
        if (![text isKindOfClass:[NSString class]]) return;
        arguments.push_back(utf8(text));
    }
    std::string working_directory = std::move(arguments.front());
    arguments.erase(arguments.begin());
    events_->second_start(std::move(arguments), std::move(working_directory));
}

Result<shell::RunEnd> MacPlatform::run(bool single_instance, shell::PlatformEvents& events) {
    if (!NSThread.isMainThread) return Error{"the application runs on the main thread"};
    if (events_ != nullptr) return Error{"the application is already running"};
    // A second start outside Launch Services hands over and ends here.
    if (single_instance) {
        Result<bool> first = claim_single_instance();
        if (!first) return first.error();
        if (!first.value()) return shell::RunEnd::handed_over;
    }

    events_ = &events;
    events.start_arguments(
        std::vector<std::string>(arguments_.empty() ? arguments_.end() : arguments_.begin() + 1, arguments_.end()));

    @autoreleasepool {
        NSApplication* application = NSApplication.sharedApplication;
        VelvinorAppDelegate* delegate = [[VelvinorAppDelegate alloc] init];
        delegate.platform = this;
        application.delegate = delegate;
        application.activationPolicy = NSApplicationActivationPolicyRegular;
        // Returns only when the start failed (fail() stops the loop); a quit
        // ends the process inside terminate:, after will_terminate().
        [application run];
        application.delegate = nil;
        delegate.platform = nullptr;
        end_of_run();
    }
    if (failure_) return *failure_;
    return shell::RunEnd::finished;
}

void MacPlatform::end_of_run() {
    if (events_ == nullptr) return;
    // First refuse further work, then let the host close the windows while
    // AppKit runs.
    queue_closed_->store(true);
    events_->ending();
    close_port();
    events_ = nullptr;
}

void MacPlatform::will_finish_launching(VelvinorAppDelegate* delegate) {
    // Before any window: AppKit would otherwise offer to gather windows into
    // tabs, adding tab items to the Window menu and "Show Tab Bar" to the
    // menu it takes for View.
    NSWindow.allowsAutomaticWindowTabbing = NO;
    // Before launching finishes, so that the link a cold start was made for
    // arrives before the setup step and counts as a start link.
    [NSAppleEventManager.sharedAppleEventManager setEventHandler:delegate
                                                     andSelector:@selector(handleGetURLEvent:withReplyEvent:)
                                                   forEventClass:kInternetEventClass
                                                      andEventID:kAEGetURL];
}

void MacPlatform::did_finish_launching() {
    if (events_ == nullptr) return;
    if (Status started = events_->started(); !started) return fail(started.error());
    if (Status ready = events_->ready(); !ready) return fail(ready.error());
    [NSApp activateIgnoringOtherApps:YES];
}

void MacPlatform::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
    quit();
}

void MacPlatform::quit() {
    [NSApp stop:nil];
    // stop: takes effect once the loop has handled an event.
    [NSApp postEvent:[NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:0
                                         context:nil
                                         subtype:0
                                           data1:0
                                           data2:0]
             atStart:YES];
}

}  // namespace velvinor::macos

@implementation VelvinorAppDelegate

- (void)applicationWillFinishLaunching:(NSNotification*)notification {
    if (self.platform != nullptr) self.platform->will_finish_launching(self);
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    if (self.platform != nullptr) self.platform->did_finish_launching();
}

// A click on the Dock icon brings the window back.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible {
    if (self.platform != nullptr) self.platform->reopen();
    return YES;
}

// Quit, logout, restart and shutdown all arrive here, and the answer is
// always yes: macOS 12's WKWebView has no public way to run the page's
// beforeunload first (nor a delegate call for its question), so there is
// nothing to wait for, and a logout or shutdown is never held up by the
// program (no NSTerminateLater). AppKit then sends
// applicationWillTerminate: and ends the process with status 0, without
// returning from the loop. A second start's hand-over still running then
// ends with the process; its window jobs are refused by then.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
    return NSTerminateNow;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
    if (self.platform != nullptr) self.platform->will_terminate();
}

- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)reply {
    NSString* link = [event paramDescriptorForKeyword:keyDirectObject].stringValue;
    if (link != nil && self.platform != nullptr) self.platform->deliver_link(velvinor::macos::utf8(link));
}

@end

namespace velvinor::shell {

std::unique_ptr<Platform> make_platform(const ShellConfig& config, int argc, char** argv) {
    return std::make_unique<macos::MacPlatform>(config, argc, argv);
}

}  // namespace velvinor::shell
