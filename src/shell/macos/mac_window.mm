#include "shell/macos/mac_window.hpp"

#import <Security/Security.h>
#import <WebKit/WebKit.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/call_pieces.hpp"
#include "host/download_report.hpp"
#include "host/frame_navigation.hpp"
#include "host/title_band.hpp"
#include "shell/macos/mac_context_menu.hpp"
#include "shell/macos/mac_desktop_api.hpp"
#include "shell/macos/mac_download_notice.hpp"
#include "shell/macos/mac_menu.hpp"
#include "shell/macos/mac_page_recovery.hpp"
#include "shell/macos/mac_script_dialogs.hpp"
#include "shell/macos/mac_security_origin.hpp"
#include "shell/macos/mac_text.hpp"
#include "shell/macos/mac_window_geometry.hpp"
#include "shell/macos/mac_window_keys.hpp"

namespace shell = velvinor::shell;
namespace url = velvinor::url;

namespace velvinor::macos {
class MacWindow;
}
using velvinor::macos::MacWindow;

// The window's delegate for AppKit and WebKit. It reaches its window through
// a plain pointer that the window clears before it goes.
@interface VelvinorWindowDelegate
    : NSObject <NSWindowDelegate, WKNavigationDelegate, WKUIDelegate, WKScriptMessageHandlerWithReply,
                WKDownloadDelegate>
@property(nonatomic, assign) MacWindow* owner;
@end

// The window's web view, with answers of its own that WKWebView gives
// otherwise: the menu's keys marked before the page come before the page,
// then the window's own keys; a first click in the title band reaches the
// page, and its context menu is the app's; a pinch steps the View menu's zoom.
@interface VelvinorWebView : WKWebView
@property(nonatomic, strong) VelvinorWindowKeys* windowKeys;
@end

namespace velvinor::macos {

namespace {

// Where a relay message stands in its call: a `part` must be a piece number
// and a `more` a boolean, when there is one; nothing when either is not.
std::optional<shell::PiecePlace> piece_place(NSDictionary* body) {
    shell::PiecePlace place;
    const id part = body[@"part"];
    if (part != nil) {
        if (![part isKindOfClass:[NSNumber class]] ||
            CFGetTypeID((__bridge CFTypeRef)part) == CFBooleanGetTypeID()) {
            return std::nullopt;
        }
        place.part = shell::piece_number([(NSNumber*)part doubleValue]);
        if (!place.part) return std::nullopt;
    }
    const id more = body[@"more"];
    if (more != nil) {
        if (![more isKindOfClass:[NSNumber class]] ||
            CFGetTypeID((__bridge CFTypeRef)more) != CFBooleanGetTypeID()) {
            return std::nullopt;
        }
        place.more = [(NSNumber*)more boolValue];
    }
    return place;
}

constexpr NSWindowStyleMask window_style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                           NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable;

// What WebKit tells of who asked. A click on a link is the user's; macOS 12
// has no public user-gesture flag, so a script's navigation, even one from
// a click handler, counts as without the user and keeps the pace for that.
// The frame that started it names the initiator; one without a tuple origin
// (sandboxed, data:) stands for a foreign one.
shell::NavigationRequest request_of(WKNavigationAction* action, url::Url target) {
    // A link click is one input of the user and asks for one address: no
    // input number is needed to hold it to that.
    shell::NavigationRequest request{std::move(target), action.navigationType == WKNavigationTypeLinkActivated,
                                     std::nullopt, std::nullopt};
    if (WKFrameInfo* source = action.sourceFrame) {
        if (const std::optional<url::Origin> origin = origin_of(source.securityOrigin)) {
            request.initiator = url::Url::parse(origin->serialize() + "/");
        }
        if (!request.initiator && !source.isMainFrame) request.initiator = url::Url::parse("about:blank");
    }
    return request;
}

// Whether a script's answer says that it never ran: the page's process
// ended first (the host sends it again to the next document), or the view
// has gone.
bool never_ran(NSError* error) {
    return [error.domain isEqualToString:WKErrorDomain] &&
           (error.code == WKErrorWebContentProcessTerminated || error.code == WKErrorWebViewInvalidated);
}

}  // namespace

class MacWindow final : public shell::PlatformWindow {
public:
    MacWindow(const shell::WindowSettings& settings, shell::WindowHooks hooks, CertificatePin pin)
        : settings(settings), hooks(std::move(hooks)), pin(std::move(pin)) {}
    MacWindow(const MacWindow&) = delete;
    MacWindow& operator=(const MacWindow&) = delete;
    ~MacWindow() override { close(); }

    Status show() override {
        if (closed()) return gone();
        [window makeKeyAndOrderFront:nil];
        return {};
    }

    Status unminimize() override {
        if (closed()) return gone();
        if (window.isMiniaturized) [window deminiaturize:nil];
        return {};
    }

    Status set_focus() override {
        if (closed()) return gone();
        [NSApp activateIgnoringOtherApps:YES];
        [window makeKeyAndOrderFront:nil];
        [window makeFirstResponder:view];
        return {};
    }

    Status start_dragging() override {
        if (closed()) return gone();
        // A message the page sent while the button was down may arrive after
        // it went up; a drag from that press would follow a button that is
        // no longer held.
        if (last_press == nil || (NSEvent.pressedMouseButtons & 1) == 0) {
            return Error{"no mouse button is held down over the window"};
        }
        [window performWindowDragWithEvent:last_press];
        return {};
    }

    Status toggle_maximize() override {
        if (closed()) return gone();
        [window zoom:nil];
        return {};
    }

    Result<std::string> current_address() override {
        if (closed()) return gone().error();
        if (view.URL == nil) return Error{"the page shows no document"};
        return utf8(view.URL.absoluteString);
    }

    Status set_zoom(double factor) override {
        if (closed()) return gone();
        if (!std::isfinite(factor) || factor <= 0) return Error{"the zoom factor must be a positive number"};
        view.pageZoom = factor;
        return {};
    }

    Status navigate(const url::Url& address) override {
        if (closed()) return gone();
        NSURL* url = [NSURL URLWithString:ns_string(address.href())];
        if (url == nil) return Error{"the address cannot be loaded: " + address.href()};
        [view loadRequest:[NSURLRequest requestWithURL:url]];
        return {};
    }

    Status run_script(std::string script, std::function<void()> answered) override {
        if (closed()) return gone();
        NSString* text = ns_string(script);
        if (text == nil) return Error{"the script is not UTF-8 text"};
        // WebKit calls the handler on the main thread, once, also with an
        // error.
        std::shared_ptr<bool> still_open = open;
        [view evaluateJavaScript:text
               completionHandler:^(id, NSError* error) {
                 if (*still_open && answered && !never_ran(error)) answered();
               }];
        return {};
    }

    Status reload() override {
        if (closed()) return gone();
        if (recovery) {
            recovery->reload();
        } else {
            [view reload];
        }
        return {};
    }

    // macOS 12's WKWebView has no public way to run the page's
    // beforeunload before it goes (nor a delegate call for its question):
    // the page never objects. The window's own close only hides it, and
    // Quit ends the application at once (mac_app.mm), so the host asks this
    // only where a port closes windows through it.
    Status ask_to_close(std::chrono::milliseconds, std::function<void(shell::CloseAnswer)> answered) override {
        if (closed()) return gone();
        std::shared_ptr<bool> still_open = open;
        dispatch_async(dispatch_get_main_queue(), ^{
          if (*still_open && answered) answered(shell::CloseAnswer::leave);
        });
        return {};
    }

    // At the loop's end, from the host; `closed` runs the first time. The
    // user's close only takes the window off the screen (see the delegate).
    void close() override {
        if (closed()) return;
        *open = false;
        if (recovery) recovery->close();
        if (dialogs) dialogs->dismiss_all();
        notice.reset();
        if (geometry) geometry->keep_now();
        geometry.reset();
        if (desktop_api) close_desktop_api(*desktop_api);
        // What the user has not answered gets no destination: WebKit would
        // otherwise wait for an answer that never comes.
        std::deque<WaitingDownload> unanswered = std::exchange(save_panels.waiting, {});
        if (save_panels.panel != nil) {
            // Its completion handler answers its download, without this
            // window (closed now).
            save_panels.withdrawn = true;
            [window endSheet:save_panels.panel returnCode:NSModalResponseCancel];
        }
        save_panels = SavePanels{};
        chosen_downloads.clear();
        for (WaitingDownload& waiting : unanswered) waiting.answer(nil);
        if (press_monitor != nil) [NSEvent removeMonitor:press_monitor];
        press_monitor = nil;
        last_press = nil;
        // The content controller holds its handlers strongly; the delegate
        // goes with the window.
        [view.configuration.userContentController removeAllScriptMessageHandlers];
        [view stopLoading];
        view.navigationDelegate = nil;
        view.UIDelegate = nil;
        window.delegate = nil;
        delegate.owner = nullptr;
        [window close];
        // The host may let go of this window in its hook: nothing here is
        // used after it.
        std::function<void()> closed_hook = std::move(hooks.closed);
        if (closed_hook) closed_hook();
    }

    bool closed() const { return !*open; }

    // What the delegate reads; open_window sets the native parts up.
    const shell::WindowSettings settings;
    shell::WindowHooks hooks;
    const CertificatePin pin;
    NSWindow* window = nil;
    WKWebView* view = nil;
    VelvinorWindowDelegate* delegate = nil;
    // The left mouse press that a drag region's move starts from; AppKit
    // moves the window from the event that began the drag.
    NSEvent* last_press = nil;
    id press_monitor = nil;
    // Over the view; null without a page recovery in the settings.
    std::unique_ptr<MacPageRecovery> recovery;
    // The page's sheets; null without a dialog rule in the settings.
    std::unique_ptr<MacScriptDialogs> dialogs;
    // Over the view: how a download the user chose a place for ended.
    std::unique_ptr<MacDownloadNotice> notice;
    // The window's frame and state across runs.
    std::unique_ptr<MacGeometryKeeper> geometry;
    // The page's notifications, unread count and camera questions.
    std::shared_ptr<MacDesktopApi> desktop_api;

    // A download that waits for its turn at the save panel, with WebKit's
    // question to answer.
    struct WaitingDownload {
        WKDownload* download = nil;
        std::string offered_name;
        // The length the server announced, when it did.
        std::optional<std::uint64_t> expected_bytes;
        void (^answer)(NSURL* _Nullable destination) = nil;
    };
    // The window's save panel, one at a time (shell::SaveDialogQueue).
    struct SavePanels {
        WKDownload* asking = nil;  // the download the open panel is for
        NSSavePanel* panel = nil;
        // The panel is being closed for its download's end, not answered by
        // the user.
        bool withdrawn = false;
        std::deque<WaitingDownload> waiting;
        bool refusal_told = false;
    };
    SavePanels save_panels;

    // A download the user chose a place for, until it ends.
    struct ChosenDownload {
        WKDownload* download = nil;
        NSURL* destination = nil;
        // A file was at that place before the choice.
        bool replaces = false;
        std::optional<std::uint64_t> expected_bytes;
    };
    std::vector<ChosenDownload> chosen_downloads;

    // Shared with the blocks WebKit and AppKit may call after close().
    std::shared_ptr<bool> open_flag() const { return open; }

private:
    static Status gone() { return Error{"the window has been closed"}; }

    // False from close() on; the blocks that WebKit may still call then
    // share it.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
};

namespace {

// Whether the user is asked where to save a download of `address` begun in
// `frame`; the window's download rules decide, and a refusal is said on
// standard error. A window without rules starts no download.
bool may_download(const MacWindow* owner, NSURL* address, shell::DownloadFrame frame) {
    const std::string text = utf8(address.absoluteString);
    Status checked = Error{"its window has closed"};
    if (owner != nullptr) {
        const shell::DownloadCheck& check = owner->settings.may_download;
        checked = check ? check({url::Url::parse(text), frame}) : Status(Error{"the window takes no downloads"});
    }
    if (!checked) shell::report_download(shell::DownloadEnd::refused, text, checked.error().text);
    return checked.ok();
}

// The folder the save panel opens in, as the window's rule chooses from
// the user's Downloads folder and home.
NSURL* save_panel_folder(const MacWindow* owner) {
    shell::DownloadFolders found;
    found.home = utf8(NSHomeDirectory());
    NSFileManager* files = NSFileManager.defaultManager;
    NSURL* downloads = [files URLsForDirectory:NSDownloadsDirectory inDomains:NSUserDomainMask].firstObject;
    if (downloads.path != nil) {
        found.downloads = utf8(downloads.path);
        BOOL folder = NO;
        found.downloads_exists = [files fileExistsAtPath:downloads.path isDirectory:&folder] && folder;
    }
    const shell::DownloadFolderRule& rule = owner->settings.download_folder;
    const std::string chosen = rule ? rule(found) : found.home;
    return [NSURL fileURLWithPath:ns_string_or(chosen, NSHomeDirectory()) isDirectory:YES];
}

// Presents the save panel for the next download that waits, when none is
// open; one whose window has closed is answered with no destination.
void show_next_save_panel(MacWindow* owner) {
    MacWindow::SavePanels& panels = owner->save_panels;
    while (panels.asking == nil && !panels.waiting.empty()) {
        MacWindow::WaitingDownload next = std::move(panels.waiting.front());
        panels.waiting.pop_front();
        if (owner->closed() || owner->window == nil) {
            next.answer(nil);
            continue;
        }
        NSSavePanel* panel = [NSSavePanel savePanel];
        panel.directoryURL = save_panel_folder(owner);
        panel.nameFieldStringValue = ns_string_or(next.offered_name, @"download");
        panels.asking = next.download;
        panels.panel = panel;
        panels.withdrawn = false;
        std::shared_ptr<bool> open = owner->open_flag();
        WKDownload* download = next.download;
        void (^answer)(NSURL* _Nullable) = next.answer;
        const std::optional<std::uint64_t> expected_bytes = next.expected_bytes;
        [panel beginSheetModalForWindow:owner->window
                      completionHandler:^(NSModalResponse result) {
                        NSURL* chosen = result == NSModalResponseOK ? panel.URL : nil;
                        bool replaces = false;
                        if (chosen != nil && chosen.path != nil) {
                            NSFileManager* files = NSFileManager.defaultManager;
                            // Whatever is there, a link that leads nowhere
                            // included (which fileExistsAtPath: follows).
                            replaces = [files attributesOfItemAtPath:chosen.path error:nil] != nil;
                            // The panel has asked about replacing a file of
                            // that name; the download would fail on it.
                            if (replaces) [files removeItemAtURL:chosen error:nil];
                        }
                        answer(chosen);
                        if (!*open) return;
                        if (chosen != nil) {
                            owner->chosen_downloads.push_back({download, chosen, replaces, expected_bytes});
                        }
                        if (owner->save_panels.asking != download) return;
                        MacWindow::SavePanels& now = owner->save_panels;
                        // The user has had a turn: the next burst that
                        // overflows the queue is told again.
                        if (!now.withdrawn) now.refusal_told = false;
                        now.asking = nil;
                        now.panel = nil;
                        now.withdrawn = false;
                        show_next_save_panel(owner);
                      }];
    }
}

// Where a download that asks for its destination goes: to the save panel
// now or after the ones before it, as the window's rule says, or nowhere
// when the queue is full.
void ask_destination(MacWindow* owner, WKDownload* download, NSURLResponse* response, NSString* suggested,
                     void (^answer)(NSURL* _Nullable)) {
    MacWindow::SavePanels& panels = owner->save_panels;
    const shell::SaveDialogQueue queue{panels.asking != nil, panels.waiting.size(), panels.refusal_told};
    const shell::DialogTurnRule& rule = owner->settings.save_dialog_turn;
    const shell::DialogTurn turn = rule ? rule(queue) : shell::DialogTurn{};
    if (turn.kind == shell::DialogTurn::Kind::refuse) {
        if (turn.report) {
            panels.refusal_told = true;
            shell::report_download(shell::DownloadEnd::refused, utf8(download.originalRequest.URL.absoluteString),
                                   turn.report->text);
        }
        answer(nil);
        return;
    }
    const shell::DownloadName& name_of = owner->settings.download_name;
    const std::string engine_name = utf8(suggested);
    std::optional<std::uint64_t> expected_bytes;
    if (response.expectedContentLength > 0) expected_bytes = static_cast<std::uint64_t>(response.expectedContentLength);
    panels.waiting.push_back({download, name_of ? name_of(engine_name) : engine_name, expected_bytes, answer});
    show_next_save_panel(owner);
}

// A download that ended before the user answered for it: its place in the
// queue goes, and an open panel for it closes.
void drop_from_save_queue(MacWindow* owner, WKDownload* download) {
    if (owner == nullptr) return;
    MacWindow::SavePanels& panels = owner->save_panels;
    for (auto waiting = panels.waiting.begin(); waiting != panels.waiting.end(); ++waiting) {
        if (waiting->download == download) {
            void (^answer)(NSURL* _Nullable) = waiting->answer;
            panels.waiting.erase(waiting);
            answer(nil);
            return;
        }
    }
    if (panels.asking == download && panels.panel != nil) {
        panels.withdrawn = true;
        [owner->window endSheet:panels.panel returnCode:NSModalResponseCancel];
    }
}

// Whether a download's failure is the user's cancel (the save panel's
// Cancel is a nil destination, which WebKit ends as cancelled).
bool cancelled(NSError* error) {
    return [error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled;
}

// The place the user chose for `download`, taken from the window's list;
// none when the user chose none or the window has closed.
std::optional<MacWindow::ChosenDownload> take_chosen(MacWindow* owner, WKDownload* download) {
    if (owner == nullptr) return std::nullopt;
    auto& chosen = owner->chosen_downloads;
    auto found = std::find_if(chosen.begin(), chosen.end(),
                              [download](const MacWindow::ChosenDownload& entry) { return entry.download == download; });
    if (found == chosen.end()) return std::nullopt;
    MacWindow::ChosenDownload taken = std::move(*found);
    chosen.erase(found);
    return taken;
}

// What WebKit's error says of a failed download: the file could not be
// written, the transfer broke off, or neither.
shell::DownloadFailureFacts::Engine engine_word(NSError* error) {
    using Engine = shell::DownloadFailureFacts::Engine;
    if ([error.domain isEqualToString:NSURLErrorDomain]) {
        switch (error.code) {
            case NSURLErrorCannotCreateFile:
            case NSURLErrorCannotOpenFile:
            case NSURLErrorCannotCloseFile:
            case NSURLErrorCannotWriteToFile:
            case NSURLErrorCannotRemoveFile:
            case NSURLErrorCannotMoveFile:
                return Engine::destination;
            default:
                return Engine::network;
        }
    }
    if ([error.domain isEqualToString:NSCocoaErrorDomain]) {
        return error.code >= NSFileWriteUnknownError && error.code <= NSFileWriteVolumeReadOnlyError ? Engine::destination
                                                                                                      : Engine::other;
    }
    if ([error.domain isEqualToString:NSPOSIXErrorDomain]) {
        switch (error.code) {
            case ENOSPC:
            case EDQUOT:
            case EACCES:
            case EPERM:
            case EROFS:
                return Engine::destination;
            default:
                return Engine::other;
        }
    }
    return Engine::other;
}

// Tells how a download failed after the user chose where to save it: a
// notice on the window from the window's rule, its reason on standard
// error. A file left at a place that held none before the choice is the
// download's own and goes; one that was there before (the user agreed to
// replace it) is left alone.
void tell_failure(MacWindow* owner, WKDownload* download, const MacWindow::ChosenDownload& chosen, NSError* error) {
    NSFileManager* files = NSFileManager.defaultManager;
    NSString* path = chosen.destination.path;
    BOOL folder = NO;
    if (!chosen.replaces && path != nil && [files fileExistsAtPath:path isDirectory:&folder] && !folder) {
        [files removeItemAtURL:chosen.destination error:nil];
    }

    // WebKit's word is thin, so the folder is looked at as well.
    shell::DownloadFailureFacts facts;
    facts.engine = engine_word(error);
    NSURL* parent = chosen.destination.URLByDeletingLastPathComponent;
    facts.folder_writable = parent.path != nil && [files isWritableFileAtPath:parent.path];
    NSNumber* room = nil;
    if ([parent getResourceValue:&room forKey:NSURLVolumeAvailableCapacityKey error:nil] &&
        [room isKindOfClass:[NSNumber class]]) {
        facts.free_bytes = room.unsignedLongLongValue;
    }
    NSProgress* progress = download.progress;
    facts.expected_bytes = chosen.expected_bytes;
    if (!facts.expected_bytes && progress.totalUnitCount > 0) {
        facts.expected_bytes = static_cast<std::uint64_t>(progress.totalUnitCount);
    }
    facts.received_bytes = progress.completedUnitCount > 0 ? static_cast<std::uint64_t>(progress.completedUnitCount) : 0;

    const std::string address = utf8(download.originalRequest.URL.absoluteString);
    const shell::DownloadFailureText& text_of = owner->settings.download_failure_text;
    if (!text_of) {
        shell::report_download(shell::DownloadEnd::failed, address, utf8(error.localizedDescription));
        return;
    }
    const shell::DownloadFailureReport report = text_of(utf8(chosen.destination.lastPathComponent), facts);
    shell::report_download(shell::DownloadEnd::failed, address, report.reason);
    if (owner->closed() || !owner->notice) return;
    owner->notice->show(report.notice);
}

// Tells a download that was written in full where the user chose, with a
// button that shows it in the Finder.
void tell_finished(MacWindow* owner, const MacWindow::ChosenDownload& chosen) {
    const shell::DownloadFinishedText& text_of = owner->settings.download_finished_text;
    if (owner->closed() || !owner->notice || !text_of) return;
    const shell::FinishedDownloadNotice notice = text_of(utf8(chosen.destination.lastPathComponent));
    NSURL* file = chosen.destination;
    owner->notice->show(notice.text, NoticeAction{notice.show_in_folder, [file] { show_in_finder(file); }});
}

// The window's page recovery; null without one or without the window.
MacPageRecovery* recovery_of(MacWindow* owner) { return owner != nullptr ? owner->recovery.get() : nullptr; }

}  // namespace

std::string der_from_pem(const std::string& pem) {
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    const std::size_t first = pem.find(begin);
    if (first == std::string::npos) return {};
    const std::size_t body = first + begin.size();
    const std::size_t last = pem.find(end, body);
    if (last == std::string::npos) return {};
    NSData* der = [[NSData alloc] initWithBase64EncodedString:ns_string(pem.substr(body, last - body))
                                                      options:NSDataBase64DecodingIgnoreUnknownCharacters];
    if (der == nil) return {};
    return std::string(static_cast<const char*>(der.bytes), der.length);
}

Result<std::shared_ptr<shell::PlatformWindow>> open_window(const shell::WindowSettings& settings,
                                                           shell::WindowHooks hooks, CertificatePin pin) {
    NSURL* start = [NSURL URLWithString:ns_string(settings.start_url.href())];
    if (start == nil) return Error{"the start address cannot be loaded: " + settings.start_url.href()};

    auto made = std::make_shared<MacWindow>(settings, std::move(hooks), std::move(pin));
    const shell::WindowSettings& s = made->settings;

    WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
    WKUserContentController* content = configuration.userContentController;
    if (!s.page_start_script.empty()) {
        [content addUserScript:[[WKUserScript alloc] initWithSource:ns_string(s.page_start_script)
                                                      injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                                   forMainFrameOnly:YES]];
    }
    made->desktop_api = install_desktop_api(content, s);
    VelvinorWindowDelegate* delegate = [[VelvinorWindowDelegate alloc] init];
    VelvinorWindowKeys* keys = [[VelvinorWindowKeys alloc] initWithSettings:s];
    [keys installInto:content];
    if (made->hooks.bridge_message) {
        // The relay and its handler live in a world of their own, which the
        // page's scripts cannot reach; the frame and document address of
        // each call come from WebKit, not from the page.
        WKContentWorld* world = [WKContentWorld worldWithName:ns_string(shell::command_bridge_world_name)];
        [content addUserScript:[[WKUserScript alloc] initWithSource:@(shell::command_bridge_relay_script)
                                                      injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                                   forMainFrameOnly:YES
                                                     inContentWorld:world]];
        [content addScriptMessageHandlerWithReply:delegate
                                     contentWorld:world
                                             name:ns_string(shell::command_bridge_handler_name)];
    }

    NSRect frame = NSMakeRect(0, 0, s.inner_size.width, s.inner_size.height);
    NSWindowStyleMask style = window_style;
    if (s.transparent_overlay_title_bar) style |= NSWindowStyleMaskFullSizeContentView;
    NSWindow* window = [[NSWindow alloc] initWithContentRect:frame
                                                   styleMask:style
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    // The user's close takes the window off the screen and keeps it, with
    // its page, for the Dock icon and task links to bring back.
    window.releasedWhenClosed = NO;
    // One window, never a tab of another.
    window.tabbingMode = NSWindowTabbingModeDisallowed;
    window.title = ns_string(s.title);
    if (s.transparent_overlay_title_bar) window.titlebarAppearsTransparent = YES;
    if (s.hidden_title) window.titleVisibility = NSWindowTitleHidden;
    window.contentMinSize = NSMakeSize(s.min_inner_size.width, s.min_inner_size.height);
    made->geometry = std::make_unique<MacGeometryKeeper>(window, s);

    VelvinorWebView* view = [[VelvinorWebView alloc] initWithFrame:frame configuration:configuration];
    // A pinch steps the remembered zoom, never a magnification of the view's.
    view.allowsMagnification = NO;
    [keys attachView:view];
    view.windowKeys = keys;
    view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    view.navigationDelegate = delegate;
    view.UIDelegate = delegate;
    window.contentView = view;
    window.delegate = delegate;
    if (s.on_page_event) made->recovery = std::make_unique<MacPageRecovery>(view, s.on_page_event);
    if (s.script_dialog) made->dialogs = std::make_unique<MacScriptDialogs>(s.script_dialog);
    made->notice = std::make_unique<MacDownloadNotice>(view);

    made->window = window;
    made->view = view;
    made->delegate = delegate;
    attach_desktop_api(*made->desktop_api, view, window);
    MacWindow* held = made.get();
    made->press_monitor =
        [NSEvent addLocalMonitorForEventsMatchingMask:NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp
                                              handler:^NSEvent*(NSEvent* event) {
                                                if (event.window == held->window) {
                                                    held->last_press =
                                                        event.type == NSEventTypeLeftMouseDown ? event : nil;
                                                }
                                                return event;
                                              }];

    delegate.owner = made.get();
    [view loadRequest:[NSURLRequest requestWithURL:start]];
    [window makeKeyAndOrderFront:nil];
    [window makeFirstResponder:view];
    made->geometry->shown();
    return std::shared_ptr<shell::PlatformWindow>(std::move(made));
}

}  // namespace velvinor::macos

@implementation VelvinorWindowDelegate

// The close button closes the window as AppKit does (no windowShouldClose:
// that refuses, so that Close Window does not beep and a full-screen window
// leaves its Space). It is not released when closed: MacWindow::show brings
// the same window and page back, on a Dock click or a task link, and the
// host keeps it until the loop ends, when PlatformWindow::close runs the
// `closed` hook.

// Each change of the window's frame or state is kept once it has settled;
// AppKit saves the frame itself under the autosave name.
- (void)windowDidResize:(NSNotification*)notification {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->geometry) owner->geometry->changed();
}

- (void)windowDidMove:(NSNotification*)notification {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->geometry) owner->geometry->changed();
}

- (void)windowDidEnterFullScreen:(NSNotification*)notification {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->geometry) owner->geometry->changed();
}

- (void)windowDidExitFullScreen:(NSNotification*)notification {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->geometry) owner->geometry->changed();
}

- (void)windowWillClose:(NSNotification*)notification {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->geometry) owner->geometry->keep_now();
}

// The top frame goes through the program's policy; a navigation with no
// target frame asks for a new window; frames load as they like.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr) {
        decisionHandler(WKNavigationActionPolicyCancel);
        return;
    }
    const shell::WindowSettings& settings = owner->settings;
    std::optional<url::Url> target = velvinor::macos::address_of(action.request.URL);
    if (action.targetFrame == nil) {
        if (target) settings.on_new_window(velvinor::macos::request_of(action, *target));
        decisionHandler(WKNavigationActionPolicyCancel);
        return;
    }
    // A link's download attribute: no navigation, so the page stays and the
    // download rules alone decide, with the frame that holds the link.
    if (action.shouldPerformDownload) {
        const shell::DownloadFrame frame =
            action.sourceFrame.isMainFrame ? shell::DownloadFrame::top : shell::DownloadFrame::frame;
        decisionHandler(velvinor::macos::may_download(owner, action.request.URL, frame)
                            ? WKNavigationActionPolicyDownload
                            : WKNavigationActionPolicyCancel);
        return;
    }
    // A frame loads what the engine loads by itself; an address of another
    // scheme (tg:, mailto:), which it cannot load, goes through the policy,
    // which hands it to the system or drops it.
    if (!action.targetFrame.isMainFrame) {
        if (!target || velvinor::shell::frame_loads_by_itself(*target)) {
            decisionHandler(WKNavigationActionPolicyAllow);
            return;
        }
        (void)settings.on_navigation(velvinor::macos::request_of(action, *target));
        decisionHandler(WKNavigationActionPolicyCancel);
        return;
    }
    if (!target || !settings.on_navigation(velvinor::macos::request_of(action, *target))) {
        decisionHandler(WKNavigationActionPolicyCancel);
        return;
    }
    decisionHandler(WKNavigationActionPolicyAllow);
}

// What the view cannot show becomes a download when the download rules let
// it (never a frame's).
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)response
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
    // A server error (or "too many requests") in place of the app's page
    // becomes the shell's error view, which retries; the navigation policy
    // has kept the top frame on the app already.
    velvinor::macos::MacPageRecovery* recovery = velvinor::macos::recovery_of(self.owner);
    NSHTTPURLResponse* http =
        [response.response isKindOfClass:[NSHTTPURLResponse class]] ? (NSHTTPURLResponse*)response.response : nil;
    if (recovery != nullptr && response.isForMainFrame && http != nil &&
        shell::answer_shows_error_view(http.statusCode)) {
        decisionHandler(WKNavigationResponsePolicyCancel);
        recovery->server_error(http);
        return;
    }
    if (response.canShowMIMEType) {
        decisionHandler(WKNavigationResponsePolicyAllow);
        return;
    }
    const shell::DownloadFrame frame =
        response.isForMainFrame ? shell::DownloadFrame::top : shell::DownloadFrame::frame;
    decisionHandler(velvinor::macos::may_download(self.owner, response.response.URL, frame)
                        ? WKNavigationResponsePolicyDownload
                        : WKNavigationResponsePolicyCancel);
}

- (void)webView:(WKWebView*)webView
    navigationAction:(WKNavigationAction*)action
    didBecomeDownload:(WKDownload*)download {
    download.delegate = self;
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)response
     didBecomeDownload:(WKDownload*)download {
    download.delegate = self;
}

// Nothing is written without the user's choice: the save panel names the
// file, and cancelling it cancels the download. One panel at a time: the
// others wait their turn, or are refused past the window's bound.
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable))completionHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr) {
        completionHandler(nil);
        return;
    }
    velvinor::macos::ask_destination(owner, download, response, suggestedFilename, completionHandler);
}

- (void)downloadDidFinish:(WKDownload*)download {
    const auto chosen = velvinor::macos::take_chosen(self.owner, download);
    const std::string address = velvinor::macos::utf8(download.originalRequest.URL.absoluteString);
    velvinor::shell::report_download(velvinor::shell::DownloadEnd::finished, address, "");
    if (chosen) velvinor::macos::tell_finished(self.owner, *chosen);
}

// A failure after the user chose where to save is told on the window; one
// before it (refused, cancelled, the panel still waiting) only on standard
// error, and the user's own cancel not at all.
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(NSData*)resumeData {
    MacWindow* owner = self.owner;
    velvinor::macos::drop_from_save_queue(owner, download);
    const auto chosen = velvinor::macos::take_chosen(owner, download);
    if (chosen && !velvinor::macos::cancelled(error)) {
        velvinor::macos::tell_failure(owner, download, *chosen, error);
        return;
    }
    const std::string address = velvinor::macos::utf8(download.originalRequest.URL.absoluteString);
    const auto end = velvinor::macos::cancelled(error) ? velvinor::shell::DownloadEnd::cancelled
                                                       : velvinor::shell::DownloadEnd::failed;
    velvinor::shell::report_download(end, address, velvinor::macos::utf8(error.localizedDescription));
}

- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
    if (MacWindow* owner = self.owner) {
        if (auto target = velvinor::macos::address_of(action.request.URL)) {
            owner->settings.on_new_window(velvinor::macos::request_of(action, *target));
        }
    }
    return nil;
}

// The top frame's loads and its process, for the page's recovery.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
    if (MacWindow* owner = self.owner; owner != nullptr && owner->dialogs) owner->dialogs->dismiss_all();
    if (velvinor::macos::MacPageRecovery* recovery = velvinor::macos::recovery_of(self.owner)) {
        recovery->process_ended();
    } else {
        [webView reload];
    }
}

- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation {
    if (auto* recovery = velvinor::macos::recovery_of(self.owner)) recovery->started();
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
    if (auto* recovery = velvinor::macos::recovery_of(self.owner)) recovery->committed(webView.URL);
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
    if (auto* recovery = velvinor::macos::recovery_of(self.owner)) recovery->finished();
}

- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
    if (auto* recovery = velvinor::macos::recovery_of(self.owner)) recovery->failed(error);
}

- (void)webView:(WKWebView*)webView didFailNavigation:(WKNavigation*)navigation withError:(NSError*)error {
    if (auto* recovery = velvinor::macos::recovery_of(self.owner)) recovery->failed(error);
}

// A development build trusts its one pinned certificate for the web
// application's loopback host; everything else is checked as usual.
- (void)webView:(WKWebView*)webView
    didReceiveAuthenticationChallenge:(NSURLAuthenticationChallenge*)challenge
                    completionHandler:(void (^)(NSURLSessionAuthChallengeDisposition,
                                                NSURLCredential* _Nullable))completionHandler {
    MacWindow* owner = self.owner;
    NSURLProtectionSpace* space = challenge.protectionSpace;
    SecTrustRef trust = space.serverTrust;
    if (owner == nullptr || trust == nullptr ||
        ![space.authenticationMethod isEqualToString:NSURLAuthenticationMethodServerTrust] ||
        owner->pin.der.empty() || velvinor::macos::utf8(space.host) != owner->pin.host) {
        completionHandler(NSURLSessionAuthChallengePerformDefaultHandling, nil);
        return;
    }
    NSArray* chain = CFBridgingRelease(SecTrustCopyCertificateChain(trust));
    NSData* leaf = chain.count > 0
                       ? CFBridgingRelease(SecCertificateCopyData((__bridge SecCertificateRef)chain.firstObject))
                       : nil;
    const std::string& pinned = owner->pin.der;
    if (leaf != nil && leaf.length == pinned.size() && std::memcmp(leaf.bytes, pinned.data(), pinned.size()) == 0) {
        completionHandler(NSURLSessionAuthChallengeUseCredential, [NSURLCredential credentialForTrust:trust]);
        return;
    }
    completionHandler(NSURLSessionAuthChallengePerformDefaultHandling, nil);
}

// The relay's messages (protocol in host/page_call.hpp and
// host/call_pieces.hpp), read into plain values for the host, whose answer
// is the JSON text the relay's promise resolves with. The caller counts as
// this window's page only from the main frame of this window's view; its
// address is the one WebKit gives for the frame's document.
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable, NSString* _Nullable))replyHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr || !owner->hooks.bridge_message) {
        replyHandler(nil, @"The window has been closed");
        return;
    }
    NSDictionary* body = [message.body isKindOfClass:[NSDictionary class]] ? message.body : nil;
    NSString* detail = [body[@"detail"] isKindOfClass:[NSString class]] ? body[@"detail"] : nil;
    NSURL* document = message.frameInfo.request.URL;
    // The page's text as it wrote it, or one piece of it, converted to UTF-8
    // once; the message's views point into these.
    const std::string detail_text = velvinor::macos::utf8(detail);
    const std::string document_text = velvinor::macos::utf8(document.absoluteString);
    shell::BridgeMessage read;
    if (detail != nil) read.detail = detail_text;
    if (body != nil) read.place = velvinor::macos::piece_place(body);
    if (document != nil) read.document_address = document_text;
    read.from_top_frame = message.webView == owner->view && message.frameInfo.isMainFrame;
    const std::string reply = owner->hooks.bridge_message(read);
    NSData* data = [NSData dataWithBytes:reply.data() length:reply.size()];
    id value = [NSJSONSerialization JSONObjectWithData:data options:NSJSONReadingFragmentsAllowed error:nil];
    if (value == nil) {
        replyHandler(nil, @"The command bridge failed");
        return;
    }
    replyHandler(value, nil);
}

// The camera and the microphone (macOS 12): the window's permission rules
// decide, with a question of ours the first time; the system's own question
// for the program follows a grant.
- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(WKMediaCaptureType)type
                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler {
    MacWindow* owner = self.owner;
    velvinor::macos::decide_media_capture(owner != nullptr ? owner->desktop_api.get() : nullptr, webView, origin,
                                          frame, type, decisionHandler);
}

// alert, confirm and prompt as sheets on the window (mac_script_dialogs.mm);
// without the window's rule each is answered at once as cancelled.
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr || !owner->dialogs) {
        completionHandler();
        return;
    }
    owner->dialogs->alert(webView.window, message, frame, completionHandler);
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL))completionHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr || !owner->dialogs) {
        completionHandler(NO);
        return;
    }
    owner->dialogs->confirm(webView.window, message, frame, completionHandler);
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable))completionHandler {
    MacWindow* owner = self.owner;
    if (owner == nullptr || !owner->dialogs) {
        completionHandler(nil);
        return;
    }
    owner->dialogs->prompt(webView.window, prompt, defaultText, frame, completionHandler);
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable))completionHandler {
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
    panel.canChooseDirectories = parameters.allowsDirectories;
    panel.canChooseFiles = YES;
    [panel beginSheetModalForWindow:webView.window
                  completionHandler:^(NSModalResponse result) {
                    completionHandler(result == NSModalResponseOK ? panel.URLs : nil);
                  }];
}

@end

@implementation VelvinorWebView

// WebKit hands a key equivalent to the page before the menu; a page that
// cancels it would keep Quit, Close Window, Reload and the zoom keys. The
// menu's items marked before the page get it first.
- (BOOL)performKeyEquivalent:(NSEvent*)event {
    if (velvinor::macos::perform_before_page_key(event)) return YES;
    if ([self.windowKeys performKeyEquivalent:event]) return YES;
    return [super performKeyEquivalent:event];
}

- (void)magnifyWithEvent:(NSEvent*)event {
    [self.windowKeys magnifyWithEvent:event];
}

// The title bar lies over the page (a full-size content view): the first
// click on an inactive window in that band reaches the page too, where the
// page has its drag regions, so that the window moves on the first press
// and a double click zooms it. Elsewhere WKWebView's own answer stands.
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    NSWindow* window = self.window;
    if (event != nil && window != nil && (window.styleMask & NSWindowStyleMaskFullSizeContentView) != 0) {
        const NSPoint point = [self convertPoint:event.locationInWindow fromView:nil];
        const NSRect bounds = self.bounds;
        const CGFloat from_top = self.isFlipped ? point.y - NSMinY(bounds) : NSMaxY(bounds) - point.y;
        // What of the window's height the title bar covers; none in full
        // screen, where the title bar is hidden.
        const CGFloat band = NSHeight(window.frame) - NSMaxY(window.contentLayoutRect);
        if (velvinor::shell::in_title_band({point.x - NSMinX(bounds), from_top}, NSWidth(bounds), band)) return YES;
    }
    return [super acceptsFirstMouse:event];
}

- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
    [super willOpenMenu:menu withEvent:event];
    velvinor::macos::rebuild_context_menu(menu);
}

@end
