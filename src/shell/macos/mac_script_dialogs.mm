#include "shell/macos/mac_script_dialogs.hpp"

#include <optional>
#include <string>
#include <utility>

#include "shell/macos/mac_security_origin.hpp"
#include "shell/macos/mac_text.hpp"

// The sheets on screen, each with the window it is on and the block that
// answers its page as unanswered; an entry leaves the lists when it is answered, so that
// each page gets one answer.
@interface VelvinorPageDialogs : NSObject
@property(nonatomic, strong) NSMutableArray<NSAlert*>* alerts;
@property(nonatomic, strong) NSMutableArray<NSWindow*>* windows;
@property(nonatomic, strong) NSMutableArray* answers;
@end

@implementation VelvinorPageDialogs
@end

namespace velvinor::macos {
namespace {

// "scheme://host[:port]", the serialization of the frame's origin as WebKit
// tells it; none for a frame without a tuple origin (sandboxed, data:),
// whose asker cannot be named.
std::optional<std::string> frame_origin_of(WKFrameInfo* frame) {
    const std::optional<url::Origin> origin = origin_of(frame.securityOrigin);
    if (!origin) return std::nullopt;
    return origin->serialize();
}

}  // namespace

MacScriptDialogs::MacScriptDialogs(shell::ScriptDialogRule rule) : rule_(std::move(rule)) {
    open_ = [[VelvinorPageDialogs alloc] init];
    open_.alerts = [NSMutableArray array];
    open_.windows = [NSMutableArray array];
    open_.answers = [NSMutableArray array];
}

MacScriptDialogs::~MacScriptDialogs() { dismiss_all(); }

void MacScriptDialogs::show(NSWindow* window, const shell::ScriptDialogRequest& request,
                            void (^answered)(shell::ScriptDialogAnswer)) {
    const shell::ScriptDialogLook look = rule_(request);
    NSAlert* alert = [[NSAlert alloc] init];
    // A sheet shows no title bar: the title goes first, the page's text
    // under it.
    alert.messageText = ns_string_or(look.title, @"Velvinor");
    alert.informativeText = ns_string_or(look.message, @"");
    [alert addButtonWithTitle:ns_string_or(look.accept_label, @"ОК")];
    if (!look.cancel_label.empty()) [alert addButtonWithTitle:ns_string_or(look.cancel_label, @"Отмена")];
    NSTextField* field = nil;
    if (look.asks_text) {
        field = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 300, 24)];
        field.stringValue = ns_string_or(look.default_text, @"");
        alert.accessoryView = field;
        // The field has the keyboard when the sheet appears, as a
        // browser's prompt does; the layout first, so that the field is in
        // the window.
        [alert layout];
        alert.window.initialFirstResponder = field;
    }
    VelvinorPageDialogs* open = open_;
    [open.alerts addObject:alert];
    [open.windows addObject:window];
    const shell::ScriptDialogAnswer unanswered = look.unanswered;
    void (^give_unanswered)(void) = ^{
      answered(unanswered);
    };
    [open.answers addObject:[give_unanswered copy]];
    [alert beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse result) {
                    const NSUInteger index = [open.alerts indexOfObjectIdenticalTo:alert];
                    // Answered already, as unanswered (dismiss_all).
                    if (index == NSNotFound) return;
                    [open.alerts removeObjectAtIndex:index];
                    [open.windows removeObjectAtIndex:index];
                    [open.answers removeObjectAtIndex:index];
                    shell::ScriptDialogAnswer answer{result == NSAlertFirstButtonReturn, std::nullopt};
                    if (answer.accepted && field != nil) answer.text = utf8(field.stringValue);
                    answered(answer);
                  }];
    // Also once the sheet is up, in case the alert chose its button first.
    if (field != nil) [alert.window makeFirstResponder:field];
}

void MacScriptDialogs::alert(NSWindow* window, NSString* message, WKFrameInfo* frame, void (^done)(void)) {
    const std::string text = utf8(message);
    const std::optional<std::string> origin = frame_origin_of(frame);
    shell::ScriptDialogRequest request{shell::ScriptDialogKind::alert, text, "", std::nullopt};
    if (origin) request.frame_origin = *origin;
    show(window, request, ^(shell::ScriptDialogAnswer) {
      done();
    });
}

void MacScriptDialogs::confirm(NSWindow* window, NSString* message, WKFrameInfo* frame, void (^done)(BOOL)) {
    const std::string text = utf8(message);
    const std::optional<std::string> origin = frame_origin_of(frame);
    shell::ScriptDialogRequest request{shell::ScriptDialogKind::confirm, text, "", std::nullopt};
    if (origin) request.frame_origin = *origin;
    show(window, request, ^(shell::ScriptDialogAnswer answer) {
      done(answer.accepted ? YES : NO);
    });
}

void MacScriptDialogs::prompt(NSWindow* window, NSString* message, NSString* default_text, WKFrameInfo* frame,
                              void (^done)(NSString*)) {
    const std::string text = utf8(message);
    const std::string initial = utf8(default_text);
    const std::optional<std::string> origin = frame_origin_of(frame);
    shell::ScriptDialogRequest request{shell::ScriptDialogKind::prompt, text, initial, std::nullopt};
    if (origin) request.frame_origin = *origin;
    show(window, request, ^(shell::ScriptDialogAnswer answer) {
      done(answer.accepted && answer.text ? ns_string_or(*answer.text, @"") : nil);
    });
}

void MacScriptDialogs::dismiss_all() {
    while (open_.alerts.count > 0) {
        NSAlert* alert = open_.alerts.lastObject;
        NSWindow* window = open_.windows.lastObject;
        void (^give_unanswered)(void) = open_.answers.lastObject;
        [open_.alerts removeLastObject];
        [open_.windows removeLastObject];
        [open_.answers removeLastObject];
        [window endSheet:alert.window returnCode:NSModalResponseAbort];
        give_unanswered();
    }
}

}  // namespace velvinor::macos
