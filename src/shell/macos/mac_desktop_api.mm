#include "shell/macos/mac_desktop_api.hpp"

#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/macos/mac_security_origin.hpp"
#include "shell/macos/mac_text.hpp"

namespace shell = velvinor::shell;

namespace velvinor::shell {
extern const char web_notification_shim_script[];
}

namespace velvinor::macos {
class MacDesktopApi;
}

// The shim's handler; it reaches its window's part through a weak pointer.
@interface VelvinorNotifyHandler : NSObject <WKScriptMessageHandlerWithReply>
@property(nonatomic, assign) std::weak_ptr<velvinor::macos::MacDesktopApi> api;
@end

// The notification centre's delegate, one for the application: the centre
// holds its delegate weakly, so this one is kept in a static.
@interface VelvinorNotificationCentreDelegate : NSObject <UNUserNotificationCenterDelegate>
@property(nonatomic, assign) std::weak_ptr<velvinor::macos::MacDesktopApi> api;
@end

namespace velvinor::macos {
namespace {

constexpr char handler_name[] = "velvinorNotify";
// The category of the page's notifications: it asks the centre to tell when
// the user dismisses one, which the page hears as `close`.
NSString* const page_category = @"velvinor-page";
NSString* const identifier_prefix = @"velvinor-";

VelvinorNotificationCentreDelegate* centre_delegate() {
    static VelvinorNotificationCentreDelegate* delegate = [[VelvinorNotificationCentreDelegate alloc] init];
    return delegate;
}

// "scheme://host[:port]/" from WebKit's own reading of a frame's origin,
// which the page cannot write; empty for a frame without a tuple origin.
std::string origin_address(WKSecurityOrigin* origin) {
    const std::optional<url::Origin> read = origin_of(origin);
    return read ? read->serialize() + "/" : std::string();
}

NSString* identifier_of(std::uint32_t service_id) {
    return [NSString stringWithFormat:@"%@%u", identifier_prefix, service_id];
}

std::optional<std::uint32_t> service_id_of(NSString* identifier) {
    if (![identifier hasPrefix:identifier_prefix]) return std::nullopt;
    const std::string digits = utf8([identifier substringFromIndex:identifier_prefix.length]);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

NSString* state_name(std::optional<bool> allowed) {
    if (!allowed) return @"default";
    return *allowed ? @"granted" : @"denied";
}

}  // namespace

class MacDesktopApi : public std::enable_shared_from_this<MacDesktopApi> {
public:
    using Reply = void (^)(id _Nullable value, NSString* _Nullable error);

    explicit MacDesktopApi(const shell::WindowSettings& settings)
        : permissions_(settings.permissions), notifications_(settings.notifications), badge_(settings.badge) {}

    void attach(WKWebView* view, NSWindow* window) {
        view_ = view;
        window_ = window;
    }

    void close() {
        closed_ = true;
        if (poll_ != nil) {
            Reply poll = poll_;
            poll_ = nil;
            poll(@[], nil);
        }
        // Unanswered: refused, and nothing is remembered.
        std::deque<Question> unanswered = std::exchange(questions_, {});
        for (const Question& question : unanswered) question.answer(std::nullopt);
        if (alert_ != nil && window_ != nil) [window_ endSheet:alert_.window];
        alert_ = nil;
    }

    void receive(WKScriptMessage* message, Reply reply) {
        NSDictionary* body = [message.body isKindOfClass:[NSDictionary class]] ? message.body : nil;
        NSString* type = [body[@"type"] isKindOfClass:[NSString class]] ? body[@"type"] : nil;
        if (closed_ || type == nil) {
            reply(nil, @"Not available");
            return;
        }
        // As the command bridge: the page is this view's main frame, and its
        // origin is the one WebKit tells.
        const bool top = message.webView == view_ && message.frameInfo.isMainFrame;
        const std::string address = origin_address(message.frameInfo.securityOrigin);
        if ([type isEqualToString:@"permission"]) {
            reply(top && permissions_.notifications_allowed ? state_name(permissions_.notifications_allowed())
                                                            : @"denied",
                  nil);
        } else if ([type isEqualToString:@"request"]) {
            request_notifications(top, address, reply);
        } else if ([type isEqualToString:@"show"]) {
            show(body, top, address, reply);
        } else if ([type isEqualToString:@"close"]) {
            const std::optional<std::uint64_t> id = page_id(body[@"id"]);
            if (top && id && notifications_.withdrawn) notifications_.withdrawn(*id);
            withdraw_released();
            reply(nil, nil);
        } else if ([type isEqualToString:@"events"]) {
            if (!top) {
                reply(@[], nil);
                return;
            }
            if (poll_ != nil) poll_(@[], nil);
            poll_ = reply;
            deliver_events();
        } else if ([type isEqualToString:@"badge"]) {
            NSString* value = [body[@"value"] isKindOfClass:[NSString class]] ? body[@"value"] : nil;
            std::optional<shell::BadgeUpdate> update;
            if (value != nil && badge_.update) update = badge_.update(utf8(value), address, top);
            if (update) {
                NSApp.dockTile.badgeLabel =
                    update->visible ? [NSString stringWithFormat:@"%lld", static_cast<long long>(update->count)] : nil;
            }
            reply(nil, nil);
        } else {
            reply(nil, @"Unknown message");
        }
    }

    // The centre's answer about one of the page's notifications.
    void responded(NSString* identifier, NSString* action) {
        const std::optional<std::uint32_t> service_id = service_id_of(identifier);
        if (!service_id || !notifications_.heard || closed_) return;
        const bool clicked = [action isEqualToString:UNNotificationDefaultActionIdentifier];
        const bool dismissed = [action isEqualToString:UNNotificationDismissActionIdentifier];
        if (!clicked && !dismissed) return;
        const std::optional<std::uint64_t> id = notifications_.heard(
            *service_id, clicked ? shell::NotificationSignal::clicked : shell::NotificationSignal::closed);
        if (!id) return;
        if (clicked) {
            [NSApp activateIgnoringOtherApps:YES];
            if (window_.isMiniaturized) [window_ deminiaturize:nil];
            [window_ makeKeyAndOrderFront:nil];
        }
        events_.push_back(@{@"id" : @(*id), @"event" : clicked ? @"click" : @"close"});
        deliver_events();
    }

    // The camera and the microphone: asked of the rules kind by kind, the
    // user asked for the first one the rules leave open.
    void media_capture(WKWebView* view, WKSecurityOrigin* origin, WKFrameInfo* frame, WKMediaCaptureType type,
                       void (^decision)(WKPermissionDecision)) {
        std::vector<shell::PermissionKind> kinds;
        if (type == WKMediaCaptureTypeCamera || type == WKMediaCaptureTypeCameraAndMicrophone) {
            kinds.push_back(shell::PermissionKind::camera);
        }
        if (type == WKMediaCaptureTypeMicrophone || type == WKMediaCaptureTypeCameraAndMicrophone) {
            kinds.push_back(shell::PermissionKind::microphone);
        }
        const bool top = view == view_ && frame.isMainFrame;
        decide_kinds(std::move(kinds), top, origin_address(origin), [decision](bool granted) {
            decision(granted ? WKPermissionDecisionGrant : WKPermissionDecisionDeny);
        });
    }

private:
    struct Question {
        shell::PermissionDecision decision;
        shell::PermissionKind kind;
        // None: the question went unanswered (the window closed).
        std::function<void(std::optional<bool> granted)> answer;
    };

    static std::optional<std::uint64_t> page_id(id value) {
        if (![value isKindOfClass:[NSNumber class]] || CFGetTypeID((__bridge CFTypeRef)value) == CFBooleanGetTypeID()) {
            return std::nullopt;
        }
        const double number = [(NSNumber*)value doubleValue];
        if (!(number >= 1 && number <= 9007199254740991.0) || number != static_cast<double>(static_cast<std::uint64_t>(number))) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(number);
    }

    // Decides each kind in turn; a question for one that the rules leave to
    // the user, and the kinds after it once answered.
    void decide_kinds(std::vector<shell::PermissionKind> kinds, bool top, std::string address,
                      std::function<void(bool granted)> done) {
        if (!permissions_.decide) {
            done(false);
            return;
        }
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            shell::PermissionRequest request{kinds[i], std::string_view(address), top};
            shell::PermissionDecision decision = permissions_.decide(request);
            if (decision.answer == shell::PermissionDecision::Answer::deny) {
                done(false);
                return;
            }
            if (decision.answer == shell::PermissionDecision::Answer::ask) {
                std::weak_ptr<MacDesktopApi> weak = weak_from_this();
                const shell::PermissionKind kind = kinds[i];
                ask(Question{std::move(decision), kind,
                             [weak, kinds, top, address, done, kind](std::optional<bool> granted) {
                                 auto self = weak.lock();
                                 if (!self || !granted) {
                                     done(false);
                                     return;
                                 }
                                 if (self->permissions_.answered) self->permissions_.answered(kind, *granted);
                                 if (!*granted) {
                                     done(false);
                                     return;
                                 }
                                 self->decide_kinds(kinds, top, address, done);
                             }});
                return;
            }
        }
        done(true);
    }

    // One question at a time, as a sheet on the window.
    void ask(Question question) {
        questions_.push_back(std::move(question));
        if (alert_ == nil) ask_next();
    }

    void ask_next() {
        if (questions_.empty() || closed_ || window_ == nil) return;
        const Question& next = questions_.front();
        NSAlert* alert = [[NSAlert alloc] init];
        alert.messageText = ns_string_or(next.decision.question, @"");
        // The first button is the default one: Return must not grant.
        [alert addButtonWithTitle:ns_string_or(next.decision.deny_label, @"Запретить")];
        [alert addButtonWithTitle:ns_string_or(next.decision.allow_label, @"Разрешить")];
        alert_ = alert;
        std::weak_ptr<MacDesktopApi> weak = weak_from_this();
        [alert beginSheetModalForWindow:window_
                      completionHandler:^(NSModalResponse response) {
                        auto self = weak.lock();
                        if (!self || self->questions_.empty()) return;
                        self->alert_ = nil;
                        Question answered = std::move(self->questions_.front());
                        self->questions_.pop_front();
                        answered.answer(std::optional<bool>(response == NSAlertSecondButtonReturn));
                        self->ask_next();
                      }];
    }

    void request_notifications(bool top, const std::string& address, Reply reply) {
        std::weak_ptr<MacDesktopApi> weak = weak_from_this();
        decide_kinds({shell::PermissionKind::notifications}, top, address, [weak, reply](bool granted) {
            if (!granted || !weak.lock()) {
                reply(@"denied", nil);
                return;
            }
            // The system asks the user once more for the program as a whole,
            // the first time; its "no" is the page's too.
            [[UNUserNotificationCenter currentNotificationCenter]
                requestAuthorizationWithOptions:UNAuthorizationOptionAlert | UNAuthorizationOptionSound
                              completionHandler:^(BOOL allowed, NSError* _Nullable) {
                                dispatch_async(dispatch_get_main_queue(), ^{
                                  reply(allowed ? @"granted" : @"denied", nil);
                                });
                              }];
        });
    }

    void show(NSDictionary* body, bool top, const std::string& address, Reply reply) {
        const std::optional<std::uint64_t> id = page_id(body[@"id"]);
        NSString* title = [body[@"title"] isKindOfClass:[NSString class]] ? body[@"title"] : @"";
        NSString* text = [body[@"body"] isKindOfClass:[NSString class]] ? body[@"body"] : @"";
        NSString* tag = [body[@"tag"] isKindOfClass:[NSString class]] ? body[@"tag"] : @"";
        if (!top || !id || !notifications_.plan) {
            reply(@NO, nil);
            return;
        }
        const std::string title_text = utf8(title);
        const std::string body_text = utf8(text);
        const std::string tag_text = utf8(tag);
        const shell::NotificationDelivery delivery =
            notifications_.plan({*id, title_text, body_text, tag_text, std::string_view(address), top});
        if (!delivery.deliver) {
            reply(@NO, nil);
            return;
        }
        // A notification of the same tag goes out under the earlier one's
        // identifier, which the centre replaces in place.
        const std::uint32_t service_id = delivery.replaces != 0 ? delivery.replaces : ++last_service_id_;
        UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
        content.title = title;
        content.body = text;
        content.categoryIdentifier = page_category;
        content.sound = [UNNotificationSound defaultSound];
        UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:identifier_of(service_id)
                                                                              content:content
                                                                              trigger:nil];
        std::weak_ptr<MacDesktopApi> weak = weak_from_this();
        const std::uint64_t page = *id;
        [[UNUserNotificationCenter currentNotificationCenter]
            addNotificationRequest:request
             withCompletionHandler:^(NSError* _Nullable error) {
               dispatch_async(dispatch_get_main_queue(), ^{
                 auto self = weak.lock();
                 if (!self) {
                     reply(@NO, nil);
                     return;
                 }
                 if (error != nil) {
                     std::fprintf(stderr, "Could not show a Velvinor notification: %s\n",
                                  error.localizedDescription.UTF8String);
                     if (self->notifications_.withdrawn) self->notifications_.withdrawn(page);
                     reply(@NO, nil);
                     return;
                 }
                 if (self->notifications_.delivered) self->notifications_.delivered(page, service_id);
                 reply(@YES, nil);
               });
             }];
        withdraw_released();
    }

    // The centre takes away what the page closed and no later one of its
    // tag took the place of.
    void withdraw_released() {
        if (!notifications_.to_close) return;
        NSMutableArray<NSString*>* identifiers = [NSMutableArray array];
        for (std::uint32_t service_id : notifications_.to_close()) [identifiers addObject:identifier_of(service_id)];
        if (identifiers.count > 0) {
            [[UNUserNotificationCenter currentNotificationCenter] removeDeliveredNotificationsWithIdentifiers:identifiers];
        }
    }

    void deliver_events() {
        if (poll_ == nil || events_.empty()) return;
        NSMutableArray* events = [NSMutableArray array];
        for (NSDictionary* event : events_) [events addObject:event];
        events_.clear();
        Reply poll = poll_;
        poll_ = nil;
        poll(events, nil);
    }

    shell::PermissionRules permissions_;
    shell::NotificationRules notifications_;
    shell::BadgeRules badge_;
    __weak WKWebView* view_ = nil;
    __weak NSWindow* window_ = nil;
    bool closed_ = false;
    std::uint32_t last_service_id_ = 0;
    // The page's one waiting `events` message, answered once there is one.
    Reply poll_ = nil;
    std::vector<NSDictionary*> events_;
    std::deque<Question> questions_;
    NSAlert* alert_ = nil;
};

std::shared_ptr<MacDesktopApi> install_desktop_api(WKUserContentController* content,
                                                   const shell::WindowSettings& settings) {
    auto api = std::make_shared<MacDesktopApi>(settings);
    // The permission the window knows as it opens; the shim asks again at
    // every document's start.
    NSString* initial = @"denied";
    if (settings.permissions.notifications_allowed) initial = state_name(settings.permissions.notifications_allowed());
    NSString* source = [NSString stringWithFormat:@"%@(\"%@\");", @(shell::web_notification_shim_script), initial];
    [content addUserScript:[[WKUserScript alloc] initWithSource:source
                                                  injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                               forMainFrameOnly:YES]];
    VelvinorNotifyHandler* handler = [[VelvinorNotifyHandler alloc] init];
    handler.api = api;
    [content addScriptMessageHandlerWithReply:handler contentWorld:WKContentWorld.pageWorld name:@(handler_name)];

    UNUserNotificationCenter* centre = [UNUserNotificationCenter currentNotificationCenter];
    VelvinorNotificationCentreDelegate* delegate = centre_delegate();
    delegate.api = api;
    centre.delegate = delegate;
    [centre setNotificationCategories:[NSSet setWithObject:[UNNotificationCategory
                                                               categoryWithIdentifier:page_category
                                                                              actions:@[]
                                                                    intentIdentifiers:@[]
                                                                              options:UNNotificationCategoryOptionCustomDismissAction]]];
    return api;
}

void attach_desktop_api(MacDesktopApi& api, WKWebView* view, NSWindow* window) { api.attach(view, window); }

void close_desktop_api(MacDesktopApi& api) { api.close(); }

void decide_media_capture(MacDesktopApi* api, WKWebView* view, WKSecurityOrigin* origin, WKFrameInfo* frame,
                          WKMediaCaptureType type, void (^decision)(WKPermissionDecision decision)) {
    if (api == nullptr) {
        decision(WKPermissionDecisionDeny);
        return;
    }
    api->media_capture(view, origin, frame, type, decision);
}

}  // namespace velvinor::macos

@implementation VelvinorNotifyHandler

- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable, NSString* _Nullable))replyHandler {
    auto api = self.api.lock();
    if (!api) {
        replyHandler(nil, @"The window has been closed");
        return;
    }
    api->receive(message, replyHandler);
}

@end

@implementation VelvinorNotificationCentreDelegate

// Shown also while the program is in front: a reminder is the point.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler {
    completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                      UNNotificationPresentationOptionSound);
}

- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
    NSString* identifier = response.notification.request.identifier;
    NSString* action = response.actionIdentifier;
    // The centre may call on a queue of its own.
    dispatch_async(dispatch_get_main_queue(), ^{
      if (auto api = self.api.lock()) api->responded(identifier, action);
    });
    completionHandler();
}

@end
