// A short notice over the bottom of the page, for what the user should
// know but need not answer (a download that ended), with at most one
// button; it goes by itself after a few seconds, or at a click on it.
// Objective-C++, main thread only.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <optional>
#include <string>

@class VelvinorNoticeView;

namespace velvinor::macos {

// The notice's button: its label, and what a press does (the notice goes
// then).
struct NoticeAction {
    std::string label;
    std::function<void()> run;
};

class MacDownloadNotice {
public:
    // Lays the notice over `view` when there is one to show.
    explicit MacDownloadNotice(NSView* view);
    MacDownloadNotice(const MacDownloadNotice&) = delete;
    MacDownloadNotice& operator=(const MacDownloadNotice&) = delete;
    // Takes the notice away, if one is shown.
    ~MacDownloadNotice();

    // Shows `text`, and `action`'s button when there is one, in place of a
    // notice shown already.
    void show(const std::string& text, std::optional<NoticeAction> action = std::nullopt);
    void hide();

private:
    __weak NSView* view_ = nil;
    VelvinorNoticeView* notice_ = nil;
    NSTimer* timer_ = nil;
};

// Shows the file at `file` selected in a Finder window.
void show_in_finder(NSURL* file);

}  // namespace velvinor::macos
