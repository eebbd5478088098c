// A toplevel window holding one web view: the program's window and its
// webview in one object. Toolkit module only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/toolkit/app_badge.hpp"
#include "shell/gtk/toolkit/certificate_pin.hpp"
#include "shell/gtk/toolkit/command_bridge.hpp"
#include "shell/gtk/toolkit/context_menu.hpp"
#include "shell/gtk/toolkit/desktop_notifications.hpp"
#include "shell/gtk/toolkit/download_notice.hpp"
#include "shell/gtk/toolkit/link_catcher.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/menubar.hpp"
#include "shell/gtk/toolkit/navigation_filter.hpp"
#include "shell/gtk/toolkit/page_close.hpp"
#include "shell/gtk/toolkit/page_permissions.hpp"
#include "shell/gtk/toolkit/page_recovery_view.hpp"
#include "shell/gtk/toolkit/script_dialogs.hpp"
#include "shell/gtk/toolkit/window_keys.hpp"
#include "shell/gtk/ui_backend.hpp"
#include "shell/gtk/toolkit/window_chrome.hpp"
#include "shell/gtk/toolkit/window_geometry.hpp"

namespace velvinor::gtk {

class WebWindow final : public shell::PlatformWindow, public std::enable_shared_from_this<WebWindow> {
public:
    // Builds the window, starts the first load and shows it. The window
    // holds `application` until it is destroyed. Addresses the engine
    // reports are read with `parse_address`. `pin`, when set, is the
    // session's pinned certificate, which the page's recovery gives again.
    // Main thread.
    static Result<std::shared_ptr<WebWindow>> open(GApplication* application, WebKitNetworkSession* session,
                                                   std::shared_ptr<const CertificatePin> pin,
                                                   const shell::WindowSettings& settings, shell::WindowHooks hooks,
                                                   AddressParser parse_address);

    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
    // Any thread: once the native window is gone the object holds no widget,
    // and while it is alive the backend holds a reference of its own.
    ~WebWindow() override;

    Status show() override;
    Status unminimize() override;
    Status set_focus() override;
    Status start_dragging() override;
    Status toggle_maximize() override;

    Result<std::string> current_address() override;
    Status set_zoom(double factor) override;
    Status navigate(const url::Url& address) override;
    Status run_script(std::string script, std::function<void()> answered) override;
    Status reload() override;
    Status ask_to_close(std::chrono::milliseconds bound, std::function<void(shell::CloseAnswer)> answered) override;
    void close() override { destroy(); }

    // Main thread. The view, for the backend's own signals; null once the
    // window has gone.
    WebKitWebView* web_view() const { return view_.get(); }
    // Main thread.
    void destroy();
    // Main thread. Puts the menu button among the window controls and the
    // menu's keys on the window; the standard items act on this window.
    Status show_menu_bar(const MaterializedMenu& menu, GtkStandardActions& standard);

private:
    struct Token {};

public:
    WebWindow(Token, GApplication* application, const shell::WindowSettings& settings, shell::WindowHooks hooks,
              AddressParser parse_address);

private:
    // The last pointer press inside the view, for start_dragging.
    struct Press {
        GObjectPtr<GdkDevice> device;
        guint button = 0;
        double x = 0;
        double y = 0;
        guint32 time = 0;
        bool held = false;
    };

    bool alive() const { return window_ != nullptr; }
    Status gone() const;
    Status build(WebKitNetworkSession* session, std::shared_ptr<const CertificatePin> pin);
    void forget_widgets();
    // The program's question about what the engine told; nullopt when the
    // address does not parse.
    std::optional<shell::NavigationRequest> request_of(const TopNavigation& navigation) const;
    void on_caught_link(const CaughtLink& link);

    struct ScriptToken;
    static void on_script_done(GObject* view, GAsyncResult* result, gpointer token);

    static void on_window_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_close_request(GtkWindow* window, gpointer self);
    static gboolean on_input_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);

    GApplication* application_;
    shell::WindowSettings settings_;
    shell::WindowHooks window_hooks_;
    AddressParser parse_address_;
    NavigationHooks hooks_;

    // GTK owns the toplevel, and gtk_window_destroy only drops GTK's
    // reference: a reference of ours would keep it from ever being disposed,
    // so this one is borrowed and cleared in its "destroy" handler. The view
    // is ours until then, so that the handlers can be taken off before it
    // goes. A late reference from another thread thus never holds a widget.
    GtkWindow* window_ = nullptr;
    GObjectPtr<WebKitWebView> view_;
    // Owned by the view and the window's chrome.
    GtkEventController* pointer_controller_ = nullptr;
    std::unique_ptr<WindowChrome> chrome_;
    std::unique_ptr<WindowGeometryKeeper> geometry_;
    std::unique_ptr<WindowMenuBar> menu_bar_;
    // Taken out again before the view goes.
    std::unique_ptr<CommandBridge> bridge_;
    std::unique_ptr<LinkCatcher> link_catcher_;
    std::unique_ptr<PageRecoveryView> recovery_;
    std::unique_ptr<DownloadNotice> notice_;
    ContextMenuHooks context_menu_;
    // The View menu's refresh is among the menu's actions.
    bool menu_refreshes_ = false;
    std::unique_ptr<ScriptDialogs> dialogs_;
    std::unique_ptr<PageClose> page_close_;
    std::unique_ptr<WindowKeys> keys_;
    std::unique_ptr<PagePermissions> permissions_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<AppBadge> badge_;
    Press press_;
    // The user's presses of a button or key and touches in the view so far:
    // the number of the input a request of the page came with.
    std::uint64_t inputs_ = 0;
};

}  // namespace velvinor::gtk
