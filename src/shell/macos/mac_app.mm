// The macOS application builder: NSApplication with a delegate, the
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

#include "shell/app.hpp"
#include "host/app_registrations.hpp"
#include "util/json_text.hpp"
#include "shell/macos/mac_facilities.hpp"
#include "shell/macos/mac_menu.hpp"
#include "shell/macos/mac_text.hpp"
#include "shell/macos/mac_window.hpp"
#include "host/menu_tree.hpp"
#include "host/page_call.hpp"
#include "host/task_link_intake.hpp"
#include "host/window_registry.hpp"

namespace shell = velvinor::shell;

namespace velvinor::macos {
class MacAppBuilder;
}

@interface VelvinorAppDelegate : NSObject <NSApplicationDelegate>
@property(nonatomic, assign) velvinor::macos::MacAppBuilder* builder;
- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)reply;
@end

namespace velvinor::macos {
namespace {

// Jobs for the main thread. A job queued before the loop ended but not yet
// run is dropped when its turn comes; nobody ever waits for one.
class MainQueue {
public:
    bool run(std::function<void()> job) {
        if (!NSThread.isMainThread) return post(std::move(job));
        if (closed()) return false;
        job();
        return true;
    }

    bool post(std::function<void()> job) {
        if (closed()) return false;
        std::shared_ptr<State> state = state_;
        dispatch_async(dispatch_get_main_queue(), ^{
          if (!state->closed.load()) job();
        });
        return true;
    }

    // Main thread, once the loop has ended.
    void close() { state_->closed.store(true); }

private:
    struct State {
        std::atomic<bool> closed = false;
    };

    bool closed() const { return state_->closed.load(); }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class MacApp final : public shell::App {
public:
    MacApp(shell::ShellConfig config, shell::CommandAccessCheck access, MainQueue& main_queue,
           shell::PageCommands commands, bool task_links_registered)
        : config_(std::move(config)),
          access_(std::move(access)),
          main_queue_(main_queue),
          commands_(std::move(commands)),
          task_links_(task_links_registered),
          menus_(config_.product_name),
          settings_(config_.app_id),
          opener_(config_.system_opener),
          dev_certificate_der_(der_from_pem(config_.dev_certificate_pem)) {}

    util::StateMap& state() override { return state_; }
    bool run_on_main_thread(std::function<void()> job) override { return main_queue_.run(std::move(job)); }
    std::shared_ptr<shell::Window> find_window(std::string_view label) override { return windows_.find(label); }

    Result<std::shared_ptr<shell::Window>> create_window(shell::WindowSettings settings) override {
        if (!NSThread.isMainThread) return Error{"windows are created on the main thread"};
        if (Status checked = shell::check_window_settings(settings, windows_); !checked) return checked.error();
        if (!config_.dev_certificate_pem.empty() && dev_certificate_der_.empty()) {
            return Error{"cannot read the development certificate"};
        }
        WindowHooks hooks;
        hooks.page_call = [this](const shell::PageCall& call, shell::Window& window) {
            return shell::dispatch_page_call(call, *this, window, access_, commands_);
        };
        hooks.closed = [this](const shell::Window& gone) { windows_.remove(gone); };
        hooks.pinned_host = config_.web_app_host;
        hooks.dev_certificate_der = dev_certificate_der_;
        hooks.page_event = shell::reporting_page_recovery(settings.start_url, config_.product_name);
        auto window = open_window(std::move(settings), std::move(hooks));
        if (!window) return window.error();
        std::shared_ptr<shell::Window> shown = window.value();
        windows_.add(shown);
        return shown;
    }

    shell::TaskLinkFacility& task_links() override { return task_links_; }
    shell::MenuFacility& menus() override { return menus_; }
    shell::SettingsStore& settings() override { return settings_; }
    shell::Pasteboard& pasteboard() override { return pasteboard_; }
    shell::SystemOpener& system_opener() override { return opener_; }
    shell::RandomSource& random_source() override { return random_; }

    shell::TaskLinkIntake& task_link_intake() { return task_links_; }

    // Main thread, as the loop ends.
    void close_windows() {
        for (auto& [label, window] : windows_.take_all()) {
            if (auto* mac = dynamic_cast<MacWindow*>(window.get())) mac->close();
        }
    }

private:
    shell::ShellConfig config_;
    shell::CommandAccessCheck access_;
    MainQueue& main_queue_;
    shell::PageCommands commands_;
    util::StateMap state_;
    shell::TaskLinkIntake task_links_;
    shell::MenuTree menus_;
    UserDefaultsStore settings_;
    GeneralPasteboard pasteboard_;
    SpawnOpener opener_;
    EntropyRandomSource random_;
    const std::string dev_certificate_der_;
    shell::WindowRegistry windows_;
};

// How long a second start waits for the running copy to take its
// arguments.
constexpr CFTimeInterval hand_over_timeout = 5.0;

CFDataRef hand_over_reply(CFMessagePortRef, SInt32, CFDataRef data, void* info);

}  // namespace

class MacAppBuilder final : public shell::RegisteringAppBuilder {
public:
    MacAppBuilder(int argc, char** argv) {
        for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i]);
    }

    Status run(shell::ShellConfig config, shell::CommandAccessCheck access) override;

    // The delegate's calls, on the main thread.
    void will_finish_launching(VelvinorAppDelegate* delegate);
    void did_finish_launching();
    void reopen();
    void stop();
    void deliver_link(std::string link);
    // The running copy's side of the hand-over.
    void take_hand_over(std::string payload);

private:
    // True when this is the running copy; false when the arguments went to
    // the running copy, which then carries on alone; an error when a copy
    // holds the name but does not answer.
    Result<bool> claim_single_instance(const std::string& app_id);
    void fail(Error error);

    std::vector<std::string> arguments_;
    MainQueue main_queue_;
    std::unique_ptr<MacApp> app_;
    std::optional<Error> failure_;
    CFMessagePortRef port_ = nullptr;
    CFRunLoopSourceRef port_source_ = nullptr;
    // Declared last, so that it is joined first, while everything the
    // hand-overs use is still there.
    shell::HandOverThreads hand_overs_;
};

namespace {

CFDataRef hand_over_reply(CFMessagePortRef, SInt32, CFDataRef data, void* info) {
    if (data == nullptr) return nullptr;
    std::string payload(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                        static_cast<std::size_t>(CFDataGetLength(data)));
    static_cast<MacAppBuilder*>(info)->take_hand_over(std::move(payload));
    return nullptr;
}

}  // namespace

Result<bool> MacAppBuilder::claim_single_instance(const std::string& app_id) {
    NSString* name = [ns_string(app_id) stringByAppendingString:@".instance"];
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

void MacAppBuilder::take_hand_over(std::string payload) {
    if (!registered_.on_second_start || !app_) return;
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
    hand_overs_.start([this, arguments = std::move(arguments), working_directory = std::move(working_directory)]() mutable {
        registered_.on_second_start(*app_, std::move(arguments), std::move(working_directory));
    });
}

Status MacAppBuilder::run(shell::ShellConfig config, shell::CommandAccessCheck access) {
    if (app_) return Error{"the application is already running"};
    if (!NSThread.isMainThread) return Error{"the application runs on the main thread"};
    // A second start outside Launch Services hands over and ends here.
    if (registered_.on_second_start) {
        Result<bool> first = claim_single_instance(config.app_id);
        if (!first) return first.error();
        if (!first.value()) return {};
    }

    app_ = std::make_unique<MacApp>(std::move(config), std::move(access), main_queue_,
                                    std::move(registered_.page_commands), registered_.task_links);
    move_states_into(app_->state());
    app_->task_link_intake().set_start_arguments(
        std::vector<std::string>(arguments_.empty() ? arguments_.end() : arguments_.begin() + 1, arguments_.end()));

    @autoreleasepool {
        NSApplication* application = NSApplication.sharedApplication;
        VelvinorAppDelegate* delegate = [[VelvinorAppDelegate alloc] init];
        delegate.builder = this;
        application.delegate = delegate;
        application.activationPolicy = NSApplicationActivationPolicyRegular;
        [application run];
        application.delegate = nil;
    }

    // First refuse further work, then close the windows while AppKit runs.
    main_queue_.close();
    app_->close_windows();
    hand_overs_.join_all();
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
    app_.reset();
    if (failure_) return *failure_;
    return {};
}

void MacAppBuilder::will_finish_launching(VelvinorAppDelegate* delegate) {
    // Before launching finishes, so that the link a cold start was made for
    // arrives before the setup step and counts as a start link.
    [NSAppleEventManager.sharedAppleEventManager setEventHandler:delegate
                                                     andSelector:@selector(handleGetURLEvent:withReplyEvent:)
                                                   forEventClass:kInternetEventClass
                                                      andEventID:kAEGetURL];
}

void MacAppBuilder::did_finish_launching() {
    if (registered_.menu_builder) {
        auto bar = registered_.menu_builder(*app_);
        if (!bar) return fail(bar.error());
        auto menu = make_main_menu(bar.value(), [this](const shell::MenuEvent& event) {
            if (registered_.menu_event_handler) registered_.menu_event_handler(*app_, event);
        });
        if (!menu) return fail(menu.error());
        NSApp.mainMenu = menu.value();
    }
    if (registered_.setup) {
        if (Status set_up = registered_.setup(*app_); !set_up) return fail(set_up.error());
    }
    [NSApp activateIgnoringOtherApps:YES];
}

void MacAppBuilder::reopen() {
    if (!app_) return;
    if (auto window = app_->find_window("main")) {
        (void)window->show();
        (void)window->unminimize();
    }
}

void MacAppBuilder::deliver_link(std::string link) {
    if (app_) app_->task_link_intake().deliver({std::move(link)});
}

void MacAppBuilder::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
    stop();
}

void MacAppBuilder::stop() {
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
    (void)notification;
    if (self.builder != nullptr) self.builder->will_finish_launching(self);
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    if (self.builder != nullptr) self.builder->did_finish_launching();
}

// A click on the Dock icon brings the window back.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible {
    (void)sender;
    (void)visible;
    if (self.builder != nullptr) self.builder->reopen();
    return YES;
}

// Quitting ends the loop, so that the run returns and the program ends
// through main with its own status.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
    (void)sender;
    if (self.builder != nullptr) self.builder->stop();
    return NSTerminateCancel;
}

- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)reply {
    (void)reply;
    NSString* link = [event paramDescriptorForKeyword:keyDirectObject].stringValue;
    if (link != nil && self.builder != nullptr) self.builder->deliver_link(velvinor::macos::utf8(link));
}

@end

namespace velvinor::shell {

std::unique_ptr<AppBuilder> make_app_builder(int argc, char** argv) {
    return std::make_unique<macos::MacAppBuilder>(argc, argv);
}

}  // namespace velvinor::shell
