#include "shell/macos/mac_window_geometry.hpp"

#include <cmath>
#include <string>

#include "shell/macos/mac_text.hpp"

namespace velvinor::macos {
namespace {

// A live resize or a move reports often; the last frame that stands this
// long is the one kept.
constexpr NSTimeInterval settle_seconds = 0.5;

shell::ScreenRect rect_of(NSRect r) {
    return {static_cast<int>(std::lround(r.origin.x)), static_cast<int>(std::lround(r.origin.y)),
            static_cast<int>(std::lround(r.size.width)), static_cast<int>(std::lround(r.size.height))};
}

bool is_full_screen(NSWindow* window) { return (window.styleMask & NSWindowStyleMaskFullScreen) != 0; }

// The content's size and the frame's origin (its bottom-left corner, in
// AppKit's screen coordinates, which grow upwards: the corner nearest the
// screens' origin).
shell::WindowGeometry geometry_of(NSWindow* window) {
    shell::WindowGeometry now;
    const NSRect content = [window contentRectForFrameRect:window.frame];
    now.width = static_cast<int>(std::lround(content.size.width));
    now.height = static_cast<int>(std::lround(content.size.height));
    now.position = shell::ScreenPoint{static_cast<int>(std::lround(window.frame.origin.x)),
                                      static_cast<int>(std::lround(window.frame.origin.y))};
    now.maximized = window.isZoomed;
    now.full_screen = is_full_screen(window);
    return now;
}

// The main screen (the one with the menu bar) first.
shell::ScreenFacts screen_facts() {
    shell::ScreenFacts facts;
    facts.can_place = true;
    for (NSScreen* screen in NSScreen.screens) facts.work_areas.push_back(rect_of(screen.visibleFrame));
    return facts;
}

}  // namespace

MacGeometryKeeper::MacGeometryKeeper(NSWindow* window, const shell::WindowSettings& settings)
    : window_(window), keep_(settings.keep_geometry) {
    NSString* name = ns_string_or("Velvinor " + settings.label, @"Velvinor");
    shell::ScreenFacts facts = screen_facts();
    // The frame AppKit saved the last time, if it did.
    if ([window setFrameUsingName:name]) {
        shell::WindowGeometry kept = geometry_of(window);
        kept.maximized = false;
        kept.full_screen = false;
        facts.kept_by_system = kept;
    }
    restored_.width = settings.inner_size.width;
    restored_.height = settings.inner_size.height;
    if (settings.restore_geometry) restored_ = settings.restore_geometry(facts);

    [window setContentSize:NSMakeSize(restored_.width, restored_.height)];
    if (restored_.position) {
        [window setFrameOrigin:NSMakePoint(restored_.position->x, restored_.position->y)];
    } else {
        [window center];
    }
    // AppKit's own word on what stays visible, over the program's.
    NSScreen* screen = window.screen != nil ? window.screen : NSScreen.mainScreen;
    [window setFrame:[window constrainFrameRect:window.frame toScreen:screen] display:NO];
    [window setFrameAutosaveName:name];
}

MacGeometryKeeper::~MacGeometryKeeper() {
    [timer_ invalidate];
    timer_ = nil;
}

void MacGeometryKeeper::shown() {
    NSWindow* window = window_;
    if (window == nil) return;
    if (restored_.full_screen) {
        if (!is_full_screen(window)) [window toggleFullScreen:nil];
    } else if (restored_.maximized && !window.isZoomed) {
        [window zoom:nil];
    }
}

void MacGeometryKeeper::changed() {
    if (!keep_) return;
    [timer_ invalidate];
    // Invalidated in the destructor: the block never outlives this object.
    MacGeometryKeeper* self = this;
    timer_ = [NSTimer scheduledTimerWithTimeInterval:settle_seconds
                                             repeats:NO
                                               block:^(NSTimer*) {
                                                 self->timer_ = nil;
                                                 self->keep_now();
                                               }];
}

void MacGeometryKeeper::keep_now() {
    [timer_ invalidate];
    timer_ = nil;
    NSWindow* window = window_;
    if (window == nil || !keep_) return;
    keep_(geometry_of(window));
}

}  // namespace velvinor::macos
