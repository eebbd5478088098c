#include "shell/macos/mac_download_notice.hpp"

#include <utility>

#include "shell/macos/mac_text.hpp"

// The notice's box: a click anywhere but on its button takes it away.
@interface VelvinorNoticeView : NSVisualEffectView
@property(nonatomic, copy) void (^dismiss)(void);
@property(nonatomic, copy) void (^action)(void);
@property(nonatomic, strong) NSTextField* label;
@property(nonatomic, strong) NSButton* button;
- (void)press:(id)sender;
@end

@implementation VelvinorNoticeView
- (void)mouseDown:(NSEvent*)event {
    if (self.dismiss) self.dismiss();
}

- (void)press:(id)sender {
    // Taken first: the notice and its action go before the action runs.
    void (^action)(void) = self.action;
    self.action = nil;
    if (self.dismiss) self.dismiss();
    if (action) action();
}
@end

namespace velvinor::macos {
namespace {

// Long enough to read a sentence twice.
constexpr NSTimeInterval shown_seconds = 8;

VelvinorNoticeView* make_notice() {
    VelvinorNoticeView* box = [[VelvinorNoticeView alloc] initWithFrame:NSZeroRect];
    box.translatesAutoresizingMaskIntoConstraints = NO;
    // The system's own look for a passing message over content: a dark
    // rounded pane in either appearance.
    box.material = NSVisualEffectMaterialHUDWindow;
    box.blendingMode = NSVisualEffectBlendingModeWithinWindow;
    box.state = NSVisualEffectStateActive;
    box.appearance = [NSAppearance appearanceNamed:NSAppearanceNameVibrantDark];
    box.wantsLayer = YES;
    box.layer.cornerRadius = 10;
    box.layer.masksToBounds = YES;

    NSTextField* label = [NSTextField wrappingLabelWithString:@""];
    label.textColor = NSColor.labelColor;
    label.preferredMaxLayoutWidth = 420;
    NSButton* button = [NSButton buttonWithTitle:@"" target:box action:@selector(press:)];
    button.bezelStyle = NSBezelStyleRounded;
    NSStackView* row = [NSStackView stackViewWithViews:@[ label, button ]];
    row.orientation = NSUserInterfaceLayoutOrientationHorizontal;
    row.alignment = NSLayoutAttributeCenterY;
    row.spacing = 12;
    row.edgeInsets = NSEdgeInsetsMake(10, 16, 10, 12);
    row.translatesAutoresizingMaskIntoConstraints = NO;
    [box addSubview:row];
    [NSLayoutConstraint activateConstraints:@[
        [row.leadingAnchor constraintEqualToAnchor:box.leadingAnchor],
        [row.trailingAnchor constraintEqualToAnchor:box.trailingAnchor],
        [row.topAnchor constraintEqualToAnchor:box.topAnchor],
        [row.bottomAnchor constraintEqualToAnchor:box.bottomAnchor],
    ]];
    box.label = label;
    box.button = button;
    return box;
}

}  // namespace

MacDownloadNotice::MacDownloadNotice(NSView* view) : view_(view) {}

MacDownloadNotice::~MacDownloadNotice() { hide(); }

void MacDownloadNotice::show(const std::string& text, std::optional<NoticeAction> action) {
    NSView* view = view_;
    if (view == nil) return;
    if (notice_ == nil) {
        notice_ = make_notice();
        MacDownloadNotice* self = this;
        notice_.dismiss = ^{
          self->hide();
        };
        [view addSubview:notice_];
        [NSLayoutConstraint activateConstraints:@[
            [notice_.centerXAnchor constraintEqualToAnchor:view.centerXAnchor],
            [notice_.bottomAnchor constraintEqualToAnchor:view.bottomAnchor constant:-24],
            [notice_.leadingAnchor constraintGreaterThanOrEqualToAnchor:view.leadingAnchor constant:24],
        ]];
    }
    notice_.label.stringValue = ns_string_or(text, @"");
    notice_.button.hidden = !action.has_value();
    if (action) {
        notice_.button.title = ns_string_or(action->label, @"");
        std::function<void()> run = std::move(action->run);
        notice_.action = ^{
          if (run) run();
        };
    } else {
        notice_.action = nil;
    }
    [timer_ invalidate];
    // Invalidated in hide(), which the destructor calls: the block never
    // outlives this object.
    MacDownloadNotice* self = this;
    timer_ = [NSTimer scheduledTimerWithTimeInterval:shown_seconds
                                             repeats:NO
                                               block:^(NSTimer*) {
                                                 self->timer_ = nil;
                                                 self->hide();
                                               }];
}

void MacDownloadNotice::hide() {
    [timer_ invalidate];
    timer_ = nil;
    if (notice_ == nil) return;
    VelvinorNoticeView* notice = notice_;
    notice_ = nil;
    notice.dismiss = nil;
    notice.action = nil;
    [notice removeFromSuperview];
}

void show_in_finder(NSURL* file) {
    if (file == nil) return;
    [NSWorkspace.sharedWorkspace activateFileViewerSelectingURLs:@[ file ]];
}

}  // namespace velvinor::macos
