// The seam between the Linux backend's two binaries: the executable
// (gio/), which links GIO and the core, and the toolkit module velvinor-gtk
// (toolkit/), which holds everything GTK and WebKit. The executable loads
// the module only in the primary copy, so a second start never pays for
// linking the toolkit.
//
// The module links no code of the core or of the neutral shell (but the
// relay script's text): it includes the shell's interfaces, header-only
// types, and calls back into the executable through std::function values
// (the window's settings and hooks, the address parser below). So no state
// of ours (the URL parser's ICU handle, say) exists twice, and the module's
// link proves it (-Wl,--no-undefined).
//
// That split is why a window crosses as a shared_ptr to the host's
// shell::PlatformWindow, which the module's WebWindow implements: its calls
// are virtual and so need no symbol of the module.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib_handles.hpp"
#include "host/menu_tree.hpp"
#include "host/platform.hpp"
#include "shell/pasteboard.hpp"
#include "util/result.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor::gtk {

// The executable's URL parser, for the addresses the engine reports.
using AddressParser = std::function<std::optional<url::Url>(std::string_view text)>;

// What standard items do when chosen; the module implements it. Main
// thread. Each does nothing when there is no window to act on.
class StandardActions {
public:
    virtual ~StandardActions() = default;

    virtual void about() = 0;
    // Takes the application's windows out of sight (they are minimised).
    virtual void hide() = 0;
    virtual void quit() = 0;
    virtual void close_window() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void select_all() = 0;
    virtual void toggle_fullscreen() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
};

// The prefix under which the module inserts MaterializedMenu::actions; the
// model's items name their actions as "app.<name>".
inline constexpr char menu_action_prefix[] = "app";

// A key that chooses an item without opening the menu.
struct MenuShortcut {
    std::string action;  // name in MaterializedMenu::actions, without prefix
    std::string accelerator;
    shell::KeyOrder order;
};

// The menu bar as GIO describes it (gio/menu_model.hpp makes it).
struct MaterializedMenu {
    // Top level: one item per shown submenu of the bar (or per item that
    // sits directly in the bar; separators there are dropped). Inside a
    // submenu, separators become section boundaries.
    GObjectPtr<GMenu> model;
    GObjectPtr<GSimpleActionGroup> actions;
    // The keys of all shown items that have one, each once. Every such item
    // also carries its accelerator in its "accel" attribute, so the menu
    // shows it.
    std::vector<MenuShortcut> shortcuts;
};

class UiBackend {
public:
    // Main thread.
    virtual ~UiBackend() = default;

    // Creates and shows the window; its page starts loading the start
    // address. The window holds the application alive until it is
    // destroyed, by the user or by close(), which the host calls for every
    // window before the loop ends; the host holds the returned reference
    // until then. The settings are the host's, checked. Main thread.
    virtual Result<std::shared_ptr<shell::PlatformWindow>> create_window(const shell::WindowSettings& settings,
                                                                         shell::WindowHooks hooks) = 0;

    // The clipboard. Main thread.
    virtual shell::Pasteboard& pasteboard() = 0;

    // What the menu's standard items do, on this backend's windows. Main
    // thread.
    virtual std::shared_ptr<StandardActions> standard_actions() = 0;
    // Shows the menu in every window made from now on, and takes its
    // shortcuts before the page sees the keys. Once only, before the first
    // window (the host installs it as the platform starts). Main thread.
    virtual Status install_menu_bar(MaterializedMenu menu) = 0;
};

struct UiBackendStart {
    // In: the application the windows hold alive, what the About box says
    // about it, where the engine keeps its data, the certificate pinned for
    // the web application's host, the parser for addresses and the
    // languages whose spelling the text fields check
    // (host/spelling_languages.hpp).
    GApplication* application = nullptr;
    std::string product_name;
    std::string version;
    std::string app_id;
    std::string web_app_host;
    std::string dev_certificate_pem;
    AddressParser parse_address;
    std::vector<std::string> spelling_languages;
    // Out: the backend, or the reason there is none ("cannot open display").
    std::unique_ptr<UiBackend> backend;
    std::string error;
};

// The module's one exported symbol: opens the display and makes the backend.
// Main thread, once.
inline constexpr char ui_backend_entry_point[] = "velvinor_gtk_start";
using UiBackendEntryPoint = void (*)(UiBackendStart* start);

}  // namespace velvinor::gtk
