#include "shell/macos/mac_window_keys.hpp"

#include <string>

#include "host/find_bar.hpp"
#include "shell/macos/mac_text.hpp"

namespace shell = velvinor::shell;

namespace {

NSButton* bar_button(NSString* title, NSString* name, id target, SEL action) {
    NSButton* button = [NSButton buttonWithTitle:title target:target action:action];
    button.bezelStyle = NSBezelStyleTexturedRounded;
    button.toolTip = name;
    [button setAccessibilityLabel:name];
    // The field keeps the keyboard while the buttons are clicked.
    button.refusesFirstResponder = YES;
    return button;
}

}  // namespace

@implementation VelvinorFindBar {
    __weak WKWebView* _view;
    NSVisualEffectView* _bar;
    NSSearchField* _field;
    NSTextField* _status;
    shell::FindBarState _state;
}

- (instancetype)initWithView:(WKWebView*)view {
    self = [super init];
    if (self == nil) return nil;
    _view = view;

    _field = [[NSSearchField alloc] initWithFrame:NSMakeRect(0, 0, 220, 22)];
    _field.placeholderString = @"Найти на странице";
    [_field setAccessibilityLabel:@"Найти на странице"];
    _field.delegate = self;
    [_field.widthAnchor constraintEqualToConstant:220].active = YES;
    _status = [NSTextField labelWithString:@""];
    _status.textColor = NSColor.secondaryLabelColor;
    [_status.widthAnchor constraintGreaterThanOrEqualToConstant:80].active = YES;
    NSButton* previous = bar_button(@"↑", @"Предыдущее совпадение", self, @selector(previous));
    NSButton* next = bar_button(@"↓", @"Следующее совпадение", self, @selector(next));
    NSButton* close = bar_button(@"✕", @"Закрыть поиск", self, @selector(close));

    NSStackView* row = [NSStackView stackViewWithViews:@[ _field, _status, previous, next, close ]];
    row.orientation = NSUserInterfaceLayoutOrientationHorizontal;
    row.spacing = 4;
    row.edgeInsets = NSEdgeInsetsMake(4, 6, 4, 6);
    row.translatesAutoresizingMaskIntoConstraints = NO;

    // The material follows the light or dark appearance, as the system's
    // own find bars do.
    _bar = [[NSVisualEffectView alloc] initWithFrame:NSZeroRect];
    _bar.material = NSVisualEffectMaterialPopover;
    _bar.state = NSVisualEffectStateActive;
    _bar.wantsLayer = YES;
    _bar.layer.cornerRadius = 8;
    _bar.translatesAutoresizingMaskIntoConstraints = NO;
    [_bar setAccessibilityLabel:@"Поиск на странице"];
    [_bar addSubview:row];
    [NSLayoutConstraint activateConstraints:@[
        [row.leadingAnchor constraintEqualToAnchor:_bar.leadingAnchor],
        [row.trailingAnchor constraintEqualToAnchor:_bar.trailingAnchor],
        [row.topAnchor constraintEqualToAnchor:_bar.topAnchor],
        [row.bottomAnchor constraintEqualToAnchor:_bar.bottomAnchor],
    ]];
    _bar.hidden = YES;
    [view addSubview:_bar];
    // Below the title bar, which lies over the page, at the right.
    [NSLayoutConstraint activateConstraints:@[
        [_bar.trailingAnchor constraintEqualToAnchor:view.safeAreaLayoutGuide.trailingAnchor constant:-8],
        [_bar.topAnchor constraintEqualToAnchor:view.safeAreaLayoutGuide.topAnchor constant:8],
    ]];
    return self;
}

- (void)open {
    WKWebView* view = _view;
    if (view == nil) return;
    _bar.hidden = NO;
    [view.window makeFirstResponder:_field];
    [_field selectText:nil];
    // A text kept from the last time is looked for again: the page may have
    // changed.
    if (!_state.query().empty()) {
        const std::string again = _state.query();
        [self request:_state.set_query(again)];
    }
}

- (void)close {
    if (_bar.hidden) return;
    _bar.hidden = YES;
    WKWebView* view = _view;
    if (view != nil) [view.window makeFirstResponder:view];
}

- (void)next {
    if (_bar.hidden) {
        [self open];
        return;
    }
    [self request:_state.next()];
}

- (void)previous {
    if (_bar.hidden) {
        [self open];
        return;
    }
    [self request:_state.previous()];
}

- (void)request:(shell::FindRequest)request {
    WKWebView* view = _view;
    if (view != nil && (request == shell::FindRequest::search || request == shell::FindRequest::next ||
                        request == shell::FindRequest::previous)) {
        WKFindConfiguration* configuration = [[WKFindConfiguration alloc] init];
        configuration.backwards = request == shell::FindRequest::previous;
        configuration.caseSensitive = NO;
        configuration.wraps = YES;
        const std::string asked = _state.query();
        __weak VelvinorFindBar* weak = self;
        [view findString:velvinor::macos::ns_string_or(asked, @"")
            withConfiguration:configuration
            completionHandler:^(WKFindResult* result) {
              [weak answer:result.matchFound forQuery:asked];
            }];
    }
    // FindRequest::clear: the marks of a search here are the page's
    // selection, which stays as the user left it.
    [self showStatus];
}

// The engine's answer, for the text asked; one for an older text is
// dropped.
- (void)answer:(BOOL)found forQuery:(const std::string&)asked {
    if (asked != _state.query()) return;
    if (found) {
        _state.found();
    } else {
        _state.not_found();
    }
    [self showStatus];
}

- (void)showStatus {
    _status.stringValue = velvinor::macos::ns_string_or(_state.status(), @"");
    _status.textColor = _state.failed() ? NSColor.systemRedColor : NSColor.secondaryLabelColor;
}

- (void)controlTextDidChange:(NSNotification*)notification {
    [self request:_state.set_query(velvinor::macos::utf8(_field.stringValue))];
}

// Enter steps on, Shift+Enter back; Escape closes the bar rather than only
// clearing the field.
- (BOOL)control:(NSControl*)control textView:(NSTextView*)textView doCommandBySelector:(SEL)selector {
    if (selector == @selector(insertNewline:)) {
        const bool shift = (NSApp.currentEvent.modifierFlags & NSEventModifierFlagShift) != 0;
        [self request:shift ? _state.previous() : _state.next()];
        return YES;
    }
    if (selector == @selector(cancelOperation:)) {
        [self close];
        return YES;
    }
    return NO;
}

@end
