// The seam between the executable, which links GIO only, and the toolkit
// module velvinor-gtk, which holds everything GTK and WebKit. The executable
// loads the module only in the primary copy, so a second start never pays
// for linking the toolkit.
//
// What crosses here is deliberately plain: strings, std::function and
// header-only types. Addresses cross as text and the executable parses them
// with the one URL parser it links; the module contains no core code at all,
// so no core state (the URL parser's ICU handle, say) exists twice.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/menu_facility.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/pasteboard.hpp"
#include "shell/result.hpp"

namespace velvinor::gtk {

// One window with its web view, as the module makes it. Every method is for
// the main thread only and fails once the window has gone; the executable's
// proxy brings calls from other threads over.
class NativeWindow {
public:
    // Any thread: once the native window is gone the object holds no widget,
    // and while it is alive the module itself keeps a reference, so the last
    // reference is never dropped with widgets still attached.
    virtual ~NativeWindow() = default;

    // The address of the committed document.
    virtual Result<std::string> current_uri() = 0;
    virtual Status set_zoom(double factor) = 0;
    virtual Status load_uri(const std::string& uri) = 0;
    // Accepted means handed to the engine; the outcome is not awaited.
    virtual Status evaluate_script(const std::string& script) = 0;
    virtual Status present() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    // Moves the window with the pointer whose button went down last.
    virtual Status start_dragging() = 0;
    virtual Status toggle_maximize() = 0;
};

struct NativeWindowSettings {
    std::string title;
    // Content spans the whole window; the close, minimise and maximise
    // buttons float over the page's top-left corner.
    bool overlay_title_bar = false;
    bool hidden_title = false;
    // Of the web view, in logical pixels.
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string start_uri;
    // Top frame only, at document start.
    std::string page_start_script;
    // Main thread. The top frame is about to show `uri`; false keeps the
    // page where it is.
    std::function<bool(const std::string& uri)> allow_top_frame;
    // Main thread. The page asked for a new window on `uri`; none is made.
    std::function<void(const std::string& uri)> new_window_requested;
    // Main thread. The page's native command calls; without it the page has
    // no command bridge.
    PageCallHandler page_call;
    // Main thread, once, when the native window has been destroyed.
    std::function<void()> destroyed;
};

class UiBackend {
public:
    // Main thread.
    virtual ~UiBackend() = default;

    // Creates and shows the window; its page starts loading `start_uri`. The
    // window holds the application alive until it is destroyed. Main thread.
    virtual Result<std::shared_ptr<NativeWindow>> create_window(NativeWindowSettings settings) = 0;

    // The clipboard. Main thread.
    virtual shell::Pasteboard& pasteboard() = 0;

    // What the menu's standard items do, on this backend's windows. Main
    // thread.
    virtual std::shared_ptr<StandardActions> standard_actions() = 0;
    // Shows the menu in every window, now and later, and takes its shortcuts
    // before the page sees the keys. Once only. Main thread.
    virtual Status install_menu_bar(MaterializedMenu menu) = 0;

    // Destroys every window still open; the loop is ending. Main thread.
    virtual void close_all_windows() = 0;
};

struct UiBackendStart {
    // In: the application the windows hold alive, and what the About box
    // says about it.
    GApplication* application = nullptr;
    std::string product_name;
    std::string version;
    // Out: the backend, or the reason there is none ("cannot open display").
    std::unique_ptr<UiBackend> backend;
    std::string error;
};

// The module's one exported symbol: opens the display and makes the backend.
// Main thread, once.
inline constexpr char ui_backend_entry_point[] = "velvinor_gtk_start";
using UiBackendEntryPoint = void (*)(UiBackendStart* start);

}  // namespace velvinor::gtk
