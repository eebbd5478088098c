#include "shell/gtk/toolkit/web_window.hpp"

#include "host/context_menu.hpp"
#include "shell/gtk/toolkit/downloads.hpp"
#include "shell/gtk/toolkit/page_accessibility.hpp"
#include "shell/gtk/toolkit/software_rendering.hpp"

#include <cmath>
#include <utility>

namespace velvinor::gtk {

// Whom an answer of the engine is for.
struct WebWindow::ScriptToken {
    std::weak_ptr<WebWindow> window;
    std::function<void()> answered;
};

WebWindow::WebWindow(Token, GApplication* application, const shell::WindowSettings& settings,
                     shell::WindowHooks hooks, AddressParser parse_address)
    : application_(application),
      settings_(settings),
      window_hooks_(std::move(hooks)),
      parse_address_(std::move(parse_address)) {
    // The engine names addresses as text; one the parser rejects is not one
    // the page may go to.
    hooks_.allow_top_frame = [this](const TopNavigation& navigation) {
        auto request = request_of(navigation);
        return request && settings_.on_navigation(*request);
    };
    hooks_.new_window_requested = [this](const TopNavigation& navigation) {
        if (auto request = request_of(navigation)) settings_.on_new_window(*request);
    };
    context_menu_.can_refresh = [this] { return menu_refreshes_; };
}

std::optional<shell::NavigationRequest> WebWindow::request_of(const TopNavigation& navigation) const {
    auto target = parse_address_(navigation.uri);
    if (!target) return std::nullopt;
    shell::NavigationRequest request{std::move(*target), navigation.user_gesture, std::nullopt, inputs_};
    if (!navigation.referrer.empty()) {
        request.initiator = parse_address_(navigation.referrer);
    }
    return request;
}

void WebWindow::on_caught_link(const CaughtLink& link) {
    if (!alive()) return;
    auto target = parse_address_(link.uri);
    if (!target) return;
    // The click happened in the document the view shows.
    std::optional<url::Url> initiator;
    if (const char* shown = webkit_web_view_get_uri(view_.get())) initiator = parse_address_(shown);
    shell::NavigationRequest request{*target, link.trusted, std::move(initiator), inputs_};
    // The script cancelled the click; an address the window takes is
    // loaded as the link would have.
    if (settings_.on_navigation(request)) webkit_web_view_load_uri(view_.get(), target->href().c_str());
}

WebWindow::~WebWindow() = default;

Result<std::shared_ptr<WebWindow>> WebWindow::open(GApplication* application, WebKitNetworkSession* session,
                                                   std::shared_ptr<const CertificatePin> pin,
                                                   const shell::WindowSettings& settings, shell::WindowHooks hooks,
                                                   AddressParser parse_address) {
    // The host has checked the settings; without these the window could not
    // ask anything.
    if (!settings.on_navigation || !settings.on_new_window || !parse_address) {
        return Error{"a window needs both a navigation and a new-window callback"};
    }
    auto window = std::make_shared<WebWindow>(Token{}, application, settings, std::move(hooks),
                                              std::move(parse_address));
    if (Status built = window->build(session, std::move(pin)); !built) return built.error();
    return window;
}

Status WebWindow::build(WebKitNetworkSession* session, std::shared_ptr<const CertificatePin> pin) {
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (!settings_.page_start_script.empty()) {
        WebKitUserScript* script = webkit_user_script_new(settings_.page_start_script.c_str(),
                                                          WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    const std::string dialog_secret = settings_.script_dialog ? ScriptDialogs::new_secret() : std::string();
    if (settings_.script_dialog) ScriptDialogs::add_marking_script(content.get(), dialog_secret);
    view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager", content.get(), nullptr)));
    apply_software_rendering(webkit_web_view_get_settings(view_.get()));
    describe_page_view(view_.get());
    GtkWidget* view = GTK_WIDGET(view_.get());
    connect_navigation_filter(view_.get(), &hooks_);
    // The menu's choices come later than the window may live.
    std::weak_ptr<WebWindow> weak = weak_from_this();
    // "Open" on a link is the user's click on it.
    context_menu_.follow_link = [weak](const std::string& uri) {
        if (auto window = weak.lock()) window->on_caught_link(CaughtLink{uri, true});
    };
    context_menu_.refresh = [weak] {
        auto window = weak.lock();
        if (!window || !window->alive()) return;
        const std::string action = std::string(menu_action_prefix) + "." + std::string(shell::refresh_menu_item_id);
        gtk_widget_activate_action(GTK_WIDGET(window->window_), action.c_str(), nullptr);
    };
    connect_context_menu(view_.get(), &context_menu_);
    auto catcher = LinkCatcher::install(
        view_.get(), LinkHandlers{[this](const CaughtLink& link) { on_caught_link(link); },
                                  [this](const std::string& uri) {
                                      if (alive()) note_top_download_link(view_.get(), uri);
                                  },
                                  [this](std::optional<std::string> uri) {
                                      hooks_.armed_click = NavigationHooks::ArmedClick{std::move(uri)};
                                  },
                                  [this] { hooks_.armed_click.reset(); }});
    if (!catcher) {
        forget_widgets();
        return catcher.error();
    }
    link_catcher_ = std::move(catcher).value();
    note_download_rules(view_.get(), settings_, parse_address_,
                        [this](const std::string& text, std::optional<NoticeAction> action) {
                            if (notice_) notice_->show(text, std::move(action));
                        });
    if (window_hooks_.bridge_message) {
        // Before the first load: the relay reaches only documents that
        // start after it is installed.
        auto bridge = CommandBridge::install(view_.get(), window_hooks_.bridge_message);
        if (!bridge) {
            forget_widgets();
            return bridge.error();
        }
        bridge_ = std::move(bridge).value();
    }

    // Capture phase and never claiming anything: the view gets every event
    // as before, we only count the user's inputs and note where the last
    // button went down.
    GtkEventController* pointer = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pointer, GTK_PHASE_CAPTURE);
    g_signal_connect(pointer, "event", G_CALLBACK(&WebWindow::on_input_event), this);
    gtk_widget_add_controller(view, pointer);
    pointer_controller_ = pointer;

    window_ = GTK_WINDOW(gtk_window_new());
    GtkWindow* window = window_;
    gtk_window_set_title(window, settings_.title.c_str());
    page_close_ = std::make_unique<PageClose>(view_.get());
    if (settings_.script_dialog) {
        LeaveQuestionHooks leave{[this] { if (page_close_) page_close_->question_shown(); },
                                 [this](bool leave) { if (page_close_) page_close_->question_answered(leave); }};
        dialogs_ = std::make_unique<ScriptDialogs>(view_.get(), window, settings_.script_dialog, dialog_secret,
                                                   std::move(leave));
    }

    // The page's recovery lays its error view over the page, under the
    // window's own chrome, which is added later and so drawn above it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), view);
    notice_ = std::make_unique<DownloadNotice>(GTK_OVERLAY(overlay));
    if (settings_.on_page_event) {
        recovery_ = std::make_unique<PageRecoveryView>(view_.get(), GTK_OVERLAY(overlay), settings_.on_page_event,
                                                       parse_address_, std::move(pin));
    }
    GtkWidget* sized = overlay;
    if (settings_.transparent_overlay_title_bar) {
        // A titlebar widget that is never shown stops GTK from drawing its
        // own bar, and with it the title; the window stays resizable at its
        // edges. The page then spans the whole window.
        GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_visible(titlebar, FALSE);
        gtk_window_set_titlebar(window, titlebar);

        // The buttons float over the page's corners as the desktop lays
        // them out, with the menu button among them.
        chrome_ = std::make_unique<WindowChrome>(GTK_OVERLAY(overlay));
    } else {
        if (settings_.hidden_title) {
            GtkWidget* header = gtk_header_bar_new();
            gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
            gtk_window_set_titlebar(window, header);
        }
    }
    keys_ = std::make_unique<WindowKeys>(
        window, view_.get(), GTK_OVERLAY(overlay),
        WindowKeyHooks{[this](const char* address) {
                           auto neighbour = parse_address_(address);
                           return neighbour && settings_.may_step_history && settings_.may_step_history(*neighbour);
                       },
                       [this](shell::ViewKey key) {
                           if (settings_.on_view_key) settings_.on_view_key(key);
                       }});
    gtk_window_set_child(window, overlay);
    // On the content rather than the window: a size request on the window
    // would count its frame and titlebar too.
    gtk_widget_set_size_request(sized, settings_.min_inner_size.width, settings_.min_inner_size.height);

    gtk_widget_realize(GTK_WIDGET(window));
    geometry_ = std::make_unique<WindowGeometryKeeper>(window, sized, settings_);

    // The page's use of the desktop, before its first load.
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    const char* app_id = g_application_get_application_id(application_);
    const std::string app_address = settings_.start_url.href();
    auto permissions = PagePermissions::install(view_.get(), window, settings_.permissions, app_address.c_str());
    if (!permissions) {
        forget_widgets();
        return permissions.error();
    }
    permissions_ = std::move(permissions).value();
    notifications_ = std::make_unique<DesktopNotifications>(view_.get(), window, bus, settings_.notifications,
                                                            app_id != nullptr ? app_id : "");
    if (settings_.badge.update && app_id != nullptr) {
        auto badge = AppBadge::install(view_.get(), bus, settings_.badge, app_id);
        if (!badge) {
            forget_widgets();
            return badge.error();
        }
        badge_ = std::move(badge).value();
    }

    g_signal_connect(window, "destroy", G_CALLBACK(&WebWindow::on_window_destroy), this);
    // The close button, Close Window and Quit ask the host, which asks the
    // page first.
    if (window_hooks_.close_asked) {
        g_signal_connect(window, "close-request", G_CALLBACK(&WebWindow::on_close_request), this);
    }
    g_application_hold(application_);

    webkit_web_view_load_uri(view_.get(), settings_.start_url.href().c_str());
    gtk_window_present(window);
    gtk_widget_grab_focus(view);
    return {};
}

Status WebWindow::gone() const { return Error{"the window has been closed"}; }

void WebWindow::on_window_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // The host may drop its reference in `closed`; keep the object until the
    // end of this handler.
    std::shared_ptr<WebWindow> keep = window.shared_from_this();
    window.forget_widgets();
    if (window.window_hooks_.closed) window.window_hooks_.closed();
    g_application_release(window.application_);
}

gboolean WebWindow::on_close_request(GtkWindow*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.window_hooks_.close_asked();
    return TRUE;
}

Status WebWindow::ask_to_close(std::chrono::milliseconds bound, std::function<void(shell::CloseAnswer)> answered) {
    if (!alive() || !page_close_) return gone();
    // A dialog of the page's holds its script: the user's close cancels it,
    // and the page can then answer.
    if (dialogs_) dialogs_->dismiss_all();
    return page_close_->ask(bound, std::move(answered));
}

void WebWindow::forget_widgets() {
    if (view_) {
        disconnect_navigation_filter(view_.get(), &hooks_);
        disconnect_context_menu(view_.get(), &context_menu_);
        g_signal_handlers_disconnect_by_data(view_.get(), this);
        if (pointer_controller_ != nullptr) g_signal_handlers_disconnect_by_data(pointer_controller_, this);
    }
    pointer_controller_ = nullptr;
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    press_ = Press{};
    geometry_.reset();
    // The chrome lets go of the menu button before the button goes.
    chrome_.reset();
    menu_bar_.reset();
    bridge_.reset();
    link_catcher_.reset();
    notice_.reset();
    dialogs_.reset();
    page_close_.reset();
    keys_.reset();
    recovery_.reset();
    permissions_.reset();
    notifications_.reset();
    badge_.reset();
    view_.reset();
    window_ = nullptr;
}

void WebWindow::destroy() {
    if (!alive()) return;
    if (page_close_ && page_close_->page_hung()) {
        // The page's process is stuck in its handler: it is ended rather
        // than left behind, and not loaded again.
        recovery_.reset();
        webkit_web_view_terminate_web_process(view_.get());
    }
    if (alive()) gtk_window_destroy(window_);
}

Status WebWindow::show_menu_bar(const MaterializedMenu& menu, GtkStandardActions& standard) {
    if (!alive()) return gone();
    if (menu_bar_) return Error{"the window shows a menu already"};
    if (!chrome_) return Error{"the menu button goes beside the window controls over the page"};
    auto bar = WindowMenuBar::create(window_, view_.get(), menu);
    if (!bar) return bar.error();
    chrome_->place_menu_button(bar.value()->button());
    menu_bar_ = std::move(bar).value();
    menu_refreshes_ =
        g_action_group_has_action(G_ACTION_GROUP(menu.actions.get()), std::string(shell::refresh_menu_item_id).c_str());
    standard.attach(window_, view_.get());
    return {};
}

gboolean WebWindow::on_input_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    Press& press = window.press_;
    GdkEventType type = gdk_event_get_event_type(event);
    // Each reaches the view before the page hears of it, so a request the
    // page makes in its handlers carries the input's number.
    if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) ++window.inputs_;
    if (type == GDK_BUTTON_PRESS) {
        press.device = GObjectPtr<GdkDevice>::ref(gdk_event_get_device(event));
        press.button = gdk_button_event_get_button(event);
        gdk_event_get_position(event, &press.x, &press.y);
        press.time = gdk_event_get_time(event);
        press.held = true;
    } else if (type == GDK_BUTTON_RELEASE && gdk_button_event_get_button(event) == press.button) {
        press.held = false;
    }
    return FALSE;
}

Result<std::string> WebWindow::current_address() {
    if (!alive()) return gone().error();
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (uri == nullptr || *uri == '\0') return Error{"the page shows no document"};
    return std::string(uri);
}

Status WebWindow::set_zoom(double factor) {
    if (!alive()) return gone();
    if (!std::isfinite(factor) || factor <= 0) return Error{"the zoom factor must be a positive number"};
    webkit_web_view_set_zoom_level(view_.get(), factor);
    return {};
}

Status WebWindow::navigate(const url::Url& address) {
    if (!alive()) return gone();
    // The page waits for an open dialog's answer: it is cancelled.
    if (dialogs_) dialogs_->dismiss_all();
    // After a crash the recovery's reload waits for the loop's next turn; a
    // task link handled in between loads its address instead.
    if (recovery_) recovery_->drop_pending_load();
    webkit_web_view_load_uri(view_.get(), address.href().c_str());
    return {};
}

Status WebWindow::run_script(std::string script, std::function<void()> answered) {
    if (!alive()) return gone();
    auto* token = new ScriptToken{weak_from_this(), std::move(answered)};
    // Ending in undefined, the script's answer is one the engine can always
    // return from a live document: an answer it "could not return" then
    // means that the document's process had ended (see on_script_done).
    script += "\n;void 0;";
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, &WebWindow::on_script_done, token);
    return {};
}

void WebWindow::on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptToken> token(static_cast<ScriptToken*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    // A script sent to a process that has just ended is answered, often
    // before the engine reports the end, with "could not return a result":
    // it never ran, and the host sends it again to the next document. Any
    // other answer, an exception included, came from a live document.
    const bool never_ran = error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR &&
                           error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
    if (error != nullptr) g_error_free(error);
    if (!never_ran && token->window.lock() && token->answered) token->answered();
}

Status WebWindow::reload() {
    if (!alive()) return gone();
    if (dialogs_) dialogs_->dismiss_all();
    if (recovery_) {
        recovery_->reload();
    } else {
        webkit_web_view_reload(view_.get());
    }
    return {};
}

Status WebWindow::show() {
    if (!alive()) return gone();
    gtk_window_present(window_);
    return {};
}

Status WebWindow::unminimize() {
    if (!alive()) return gone();
    gtk_window_unminimize(window_);
    return {};
}

Status WebWindow::set_focus() {
    if (!alive()) return gone();
    gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
    return {};
}

Status WebWindow::start_dragging() {
    if (!alive()) return gone();
    if (!press_.held || !press_.device) return Error{"no mouse button is held down over the window"};
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return Error{"the window is not on screen"};
    // GdkEvent positions are relative to the surface, which is what the
    // move wants.
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press_.device.get(), static_cast<int>(press_.button), press_.x,
                            press_.y, press_.time);
    return {};
}

Status WebWindow::toggle_maximize() {
    if (!alive()) return gone();
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
    return {};
}

}  // namespace velvinor::gtk
