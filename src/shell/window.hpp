#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/download_notices.hpp"
#include "shell/page_events.hpp"
#include "shell/page_permissions.hpp"
#include "shell/script_dialog.hpp"
#include "shell/window_geometry.hpp"
#include "util/result.hpp"
#include "url/url.hpp"

namespace velvinor::shell {

// The label of the application's one window.
inline constexpr char main_window_label[] = "main";

// The page of a window. Main thread only (App::run_on_main_thread gets
// there from elsewhere). A request for a view that has gone fails with an
// error.
class Webview {
public:
    virtual ~Webview() = default;

    virtual std::string label() const = 0;

    // The address of the document the view shows now. Fails when the view
    // cannot tell (no document, view gone).
    virtual Result<url::Url> current_url() = 0;

    // Page zoom factor, 1.0 is 100 %. It stays in force across navigations.
    virtual Status set_zoom(double factor) = 0;

    // Starts loading `address` in the top frame.
    virtual Status navigate(const url::Url& address) = 0;

    // Runs `script` in the page's top frame. Success means the shell accepted
    // the script; its outcome is not awaited. Fails while the page has no
    // live document to run it in (its process has ended, its last load
    // failed, the shell's error view covers it), so that a caller can load
    // an address instead of losing what the script was for.
    virtual Status evaluate_script(std::string script) = 0;

    // Loads the page's app address again: the one its last load tried, or
    // the one it last showed; never a foreign address. For a page that shows
    // a failed load, whose document cannot take a script. Fails when the view
    // has gone.
    virtual Status reload() = 0;
};

// A native window with one webview. Main thread only, as Webview.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string label() const = 0;
    virtual Webview& webview() = 0;

    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_focus() = 0;

    // The two operations behind the page's drag regions.
    virtual Status start_dragging() = 0;
    virtual Status toggle_maximize() = 0;
};

// A key or gesture of the window that does what a View menu item does
// (F5, the keypad's zoom keys, Ctrl with the wheel, a pinch).
enum class ViewKey { refresh, zoom_in, zoom_out, zoom_reset };

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// A request of the page for another address, with what the engine tells of
// who asked.
struct NavigationRequest {
    url::Url target;
    // A click or key press of the user started it (the engine's transient
    // user activation, or a trusted click on a link).
    bool user_gesture = false;
    // The address of the document that started it, or only its origin as
    // an address, when the engine tells: the top document's, or a frame's.
    std::optional<url::Url> initiator;
    // Which of the user's inputs (a press of a button or a key) it came
    // with, numbered by the window in the order they happened; none when the
    // backend does not tell one input from the next.
    std::optional<std::uint64_t> gesture;
};

struct WindowSettings {
    std::string label;
    url::Url start_url;
    std::string title;
    // Content spans the whole window; the window buttons float over the page.
    bool transparent_overlay_title_bar = false;
    bool hidden_title = false;
    LogicalSize inner_size;
    LogicalSize min_inner_size;
    // Runs in the top frame at the start of every document, before its own
    // scripts.
    std::string page_start_script;
    // When false, dropped files reach the page's own handlers.
    bool native_file_drop = true;
    // Asked on the main thread before the top frame goes to an address;
    // false keeps the page where it is.
    std::function<bool(const NavigationRequest& request)> on_navigation;
    // Told on the main thread when the page wants a new window, which it
    // never gets; what the page asked of the window is not passed on.
    std::function<void(const NavigationRequest& request)> on_new_window;
    // The page's loads and its process, answered with what the window
    // shows and does next. Without it a failed page stays as the engine
    // shows it.
    PageRecoveryHook on_page_event;
    // Asked before the user is asked where to save a download; without it
    // the window starts no download.
    DownloadCheck may_download;
    // The name the save dialog offers; without it the engine's suggestion.
    DownloadName download_name;
    // Whether a download waits for the save dialog or is refused; without
    // it each waits its turn.
    DialogTurnRule save_dialog_turn;
    // The notice the window shows over the page when a download fails after
    // the user chose where to save it; without it only a line on standard
    // error tells.
    DownloadFailureText download_failure_text;
    // How the page's alert, confirm, prompt and its question before it is
    // left are shown; without it the engine's own dialogs.
    ScriptDialogRule script_dialog;
    // Asked on the main thread before a history key (back, forward) takes
    // the page to `neighbour`, the next entry of its history that way;
    // false keeps it where it is. Without it the keys do nothing.
    std::function<bool(const url::Url& neighbour)> may_step_history;
    // Told on the main thread when a key or gesture of the window stands
    // for a View menu item. Without it they do nothing.
    std::function<void(ViewKey key)> on_view_key;
    // The folder the save dialog opens in; without it the home folder.
    DownloadFolderRule download_folder;
    // The notice the window shows over the page when a download has been
    // written in full; without it nothing is shown.
    DownloadFinishedText download_finished_text;
    // Where the notice's button shows the file when the system's file
    // manager does not answer; without it the button does nothing more.
    FolderOpener open_folder;
    // Where the window shows, asked as it is made; without it at
    // inner_size where the windowing system puts it.
    GeometryRestore restore_geometry;
    // Told the window's geometry as it settles; without it nothing is kept.
    GeometryKeep keep_geometry;
    // The page's permission requests; without `decide` each is refused.
    PermissionRules permissions;
    // The page's notifications; without `plan` none reaches the desktop.
    NotificationRules notifications;
    // The page's unread count; without it the launcher shows none.
    BadgeRules badge;
};

}  // namespace velvinor::shell
