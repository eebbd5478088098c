#include "shell/gtk/toolkit/page_recovery_view.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "host/page_accessibility.hpp"

namespace velvinor::gtk {
namespace {

using Kind = shell::PageEvent::Kind;

shell::RecoveryTime monotonic_now() { return shell::RecoveryTime{g_get_monotonic_time() / 1000}; }

// Loads that ended without anything to show for a reason of their own: the
// user or the page stopped them, the navigation policy refused them, they
// became downloads.
bool abandoned(const GError* error) {
    return error == nullptr || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR;
}

// What WebKitGTK 2.50 passes on from libsoup and GIO for a main resource.
// A certificate the engine refuses arrives at load-failed-with-tls-errors
// instead. A server that closes or resets the connection before the
// handshake is done arrives here as a TLS error too ("Peer failed to perform
// TLS handshake"), which says nothing about the server's identity.
shell::ConnectionFault fault_of(const GError* error) {
    using Fault = shell::ConnectionFault;
    if (error->domain == G_TLS_ERROR) {
        switch (error->code) {
            case G_TLS_ERROR_BAD_CERTIFICATE:
                return Fault::certificate_rejected;
            case G_TLS_ERROR_EOF:
                return Fault::closed;
            default:
                return Fault::tls_failed;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) return Fault::host_not_found;
    // GIO's codes for a main resource's connection; ECONNRESET and EPIPE
    // arrive as CONNECTION_CLOSED.
    static constexpr std::pair<GIOErrorEnum, Fault> io_faults[] = {
        {G_IO_ERROR_NETWORK_UNREACHABLE, Fault::network_unreachable},
        {G_IO_ERROR_HOST_NOT_FOUND, Fault::host_not_found},
        {G_IO_ERROR_CONNECTION_REFUSED, Fault::refused},
        {G_IO_ERROR_HOST_UNREACHABLE, Fault::refused},
        {G_IO_ERROR_TIMED_OUT, Fault::timed_out},
        {G_IO_ERROR_CONNECTION_CLOSED, Fault::closed},
        {G_IO_ERROR_NOT_CONNECTED, Fault::closed},
    };
    if (error->domain == G_IO_ERROR) {
        for (const auto& [code, fault] : io_faults) {
            if (error->code == code) return fault;
        }
    }
    return Fault::unknown;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "the web process crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "the web process exceeded its memory limit";
        default:
            return "the web process was ended";
    }
}

PageRecoveryView& self_of(gpointer data) { return *static_cast<PageRecoveryView*>(data); }

}  // namespace

PageRecoveryView::PageRecoveryView(WebKitWebView* view, GtkOverlay* overlay, Hook hook, AddressParser parse_address,
                                   std::shared_ptr<const CertificatePin> pin)
    : view_(view), hook_(std::move(hook)), parse_address_(std::move(parse_address)), pin_(std::move(pin)) {
    build_widgets(overlay);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&PageRecoveryView::on_web_process_terminated), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&PageRecoveryView::on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&PageRecoveryView::on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors",
                     G_CALLBACK(&PageRecoveryView::on_load_failed_with_tls_errors), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageRecoveryView::on_decide_policy), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(&PageRecoveryView::on_progress), this);
    if (pin_) {
        g_signal_connect(view_, "resource-load-started", G_CALLBACK(&PageRecoveryView::on_resource_load_started),
                         this);
    }
    size_cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    monitor_ = g_network_monitor_get_default();
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(&PageRecoveryView::on_network_changed), this);
}

PageRecoveryView::~PageRecoveryView() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
    if (retry_) g_signal_handlers_disconnect_by_data(retry_.get(), this);
    if (timer_ != 0) g_source_remove(timer_);
    if (idle_ != 0) g_source_remove(idle_);
    if (size_poll_ != 0) g_source_remove(size_poll_);
    g_cancellable_cancel(size_cancellable_.get());
}

void PageRecoveryView::build_widgets(GtkOverlay* overlay) {
    // The error view covers the page with the toolkit's view background; its
    // text sits in the middle, clear of the window buttons and the menu
    // button, which the overlay draws above it.
    GtkWidget* error_view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    error_view_ = GObjectPtr<GtkWidget>::ref(error_view);
    gtk_widget_add_css_class(error_view, "view");
    gtk_widget_set_halign(error_view, GTK_ALIGN_FILL);
    gtk_widget_set_valign(error_view, GTK_ALIGN_FILL);

    GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(text, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(text, TRUE);
    for (auto margin : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_top,
                        &gtk_widget_set_margin_bottom}) {
        margin(text, 48);
    }

    GtkWidget* title = gtk_label_new("");
    title_ = GObjectPtr<GtkWidget>::ref(title);
    PangoAttrList* large = pango_attr_list_new();
    pango_attr_list_insert(large, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(large, pango_attr_scale_new(1.5));
    gtk_label_set_attributes(GTK_LABEL(title), large);
    pango_attr_list_unref(large);
    GtkWidget* reason = gtk_label_new("");
    reason_ = GObjectPtr<GtkWidget>::ref(reason);
    for (GtkWidget* label : {title, reason}) {
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        gtk_box_append(GTK_BOX(text), label);
    }
    GtkWidget* retry = gtk_button_new_with_label("");
    retry_ = GObjectPtr<GtkWidget>::ref(retry);
    gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(retry, 12);
    gtk_widget_add_css_class(retry, "suggested-action");
    g_signal_connect(retry, "clicked", G_CALLBACK(&PageRecoveryView::on_retry_clicked), this);
    gtk_box_append(GTK_BOX(text), retry);
    gtk_box_append(GTK_BOX(error_view), text);
    gtk_widget_set_visible(error_view, FALSE);
    gtk_overlay_add_overlay(overlay, error_view);

    // A thin bar along the top edge, as browsers show a load; it takes no
    // clicks.
    GtkWidget* bar = gtk_progress_bar_new();
    loading_bar_ = GObjectPtr<GtkWidget>::ref(bar);
    gtk_widget_add_css_class(bar, "osd");
    gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    gtk_widget_set_can_target(bar, FALSE);
    const std::string bar_name(shell::loading_bar_name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, bar_name.c_str(), -1);
    gtk_widget_set_visible(bar, FALSE);
    gtk_overlay_add_overlay(overlay, bar);
}

shell::PageEvent PageRecoveryView::event(Kind kind) const {
    shell::PageEvent made;
    made.kind = kind;
    made.now = monotonic_now();
    return made;
}

std::optional<url::Url> PageRecoveryView::address(const char* uri) const {
    if (uri == nullptr || *uri == '\0') return std::nullopt;
    return parse_address_(uri);
}

void PageRecoveryView::reload() { feed(event(Kind::reload_requested)); }

void PageRecoveryView::feed(shell::PageEvent event) { apply(hook_(event)); }

void PageRecoveryView::apply(shell::PageRecoveryOutput out) {
    if (out.error_view) {
        show_error(*out.error_view);
    } else {
        hide_error();
    }
    GtkWidget* bar = loading_bar_.get();
    if (out.loading_indicator) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), webkit_web_view_get_estimated_load_progress(view_));
    }
    gtk_widget_set_visible(bar, out.loading_indicator);

    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
    if (out.wake_at) {
        const auto wait = std::max<std::int64_t>(0, (*out.wake_at - monotonic_now()).count());
        timer_ = g_timeout_add(static_cast<guint>(wait), &PageRecoveryView::on_timer, this);
    }

    // Last: stopping a load reports its end at once, and that report is
    // applied in full before this one goes on.
    if (out.stop_loading) webkit_web_view_stop_loading(view_);
    if (out.end_page_process) webkit_web_view_terminate_web_process(view_);
    if (out.load) {
        pending_load_ = out.load->href();
        if (idle_ == 0) idle_ = g_idle_add(&PageRecoveryView::on_idle_load, this);
    }
}

void PageRecoveryView::show_error(const shell::ErrorViewText& text) {
    gtk_label_set_text(GTK_LABEL(title_.get()), text.title.c_str());
    gtk_label_set_text(GTK_LABEL(reason_.get()), text.reason.c_str());
    gtk_button_set_label(GTK_BUTTON(retry_.get()), text.retry.c_str());
    if (gtk_widget_get_visible(error_view_.get())) return;
    gtk_widget_set_visible(error_view_.get(), TRUE);
    // The keys go to the button rather than to a page that cannot take them.
    if (gtk_widget_has_focus(GTK_WIDGET(view_))) gtk_widget_grab_focus(retry_.get());
}

void PageRecoveryView::hide_error() {
    if (!gtk_widget_get_visible(error_view_.get())) return;
    const bool had_focus = gtk_widget_has_focus(retry_.get());
    gtk_widget_set_visible(error_view_.get(), FALSE);
    if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void PageRecoveryView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                                 gpointer data) {
    PageRecoveryView& self = self_of(data);
    self.watch_size(false);
    // Ended at the recovery's own word (end_page_process), which has
    // answered for it already.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    shell::PageEvent ended = self.event(Kind::web_process_ended);
    ended.detail = termination_text(reason);
    self.feed(std::move(ended));
}

void PageRecoveryView::on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
    PageRecoveryView& self = self_of(data);
    switch (load_event) {
        case WEBKIT_LOAD_STARTED:
            self.watch_size(false);
            self.feed(self.event(Kind::load_started));
            break;
        case WEBKIT_LOAD_COMMITTED: {
            self.pinned_again_ = false;
            self.watch_size(true);
            shell::PageEvent committed = self.event(Kind::load_committed);
            committed.address = self.address(webkit_web_view_get_uri(view));
            self.feed(std::move(committed));
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            self.watch_size(false);
            self.feed(self.event(Kind::load_finished));
            break;
        default:
            break;
    }
}

gboolean PageRecoveryView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    PageRecoveryView& self = self_of(data);
    self.watch_size(false);
    if (abandoned(error)) {
        self.feed(self.event(Kind::load_abandoned));
        return FALSE;
    }
    // The navigation filter has answered for a foreign address already; what
    // reaches this handler is the app's, and the shell's error view takes the
    // place of the engine's error page.
    shell::PageEvent failed = self.event(Kind::load_failed);
    failed.address = self.address(uri);
    failed.fault = fault_of(error);
    failed.detail = error->message != nullptr ? error->message : "";
    self.feed(std::move(failed));
    return TRUE;
}

gboolean PageRecoveryView::on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate,
                                                          GTlsCertificateFlags, gpointer data) {
    PageRecoveryView& self = self_of(data);
    if (self.pin_ && !self.pinned_again_ && self.pin_->explains(uri, certificate)) {
        // The pinned certificate itself failed: a network process started
        // after the pin was given has never had it.
        self.pinned_again_ = true;
        self.pin_->apply();
        self.pending_load_ = uri;
        if (self.idle_ == 0) self.idle_ = g_idle_add(&PageRecoveryView::on_idle_load, &self);
        return TRUE;
    }
    shell::PageEvent failed = self.event(Kind::load_failed);
    failed.address = self.address(uri);
    failed.fault = shell::ConnectionFault::certificate_rejected;
    failed.detail = "the server's certificate was not accepted";
    self.feed(std::move(failed));
    // TRUE also keeps load-failed, and with it the engine's error page, away.
    return TRUE;
}

gboolean PageRecoveryView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
    PageRecoveryView& self = self_of(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        if (self.pin_) self.pin_->apply();
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // The navigation filter has let this response through, so it is the
    // app's. A server error (or "too many requests") in place of the app's
    // page is shown as the shell's error view, which retries, rather than as
    // the server's page.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
    if (!shell::answer_shows_error_view(status)) return FALSE;
    shell::PageEvent failed = self.event(Kind::load_failed);
    failed.address = self.address(webkit_uri_response_get_uri(response));
    failed.failure = shell::LoadFailure::server_error;
    failed.status = static_cast<int>(status);
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* retry_after = soup_message_headers_get_one(headers, "Retry-After");
        const char* date = soup_message_headers_get_one(headers, "Date");
        failed.retry_after = retry_after != nullptr ? retry_after : "";
        failed.date = date != nullptr ? date : "";
    }
    webkit_policy_decision_ignore(decision);
    self.feed(std::move(failed));
    return TRUE;
}

// Reported as the request goes out, so too late for that request itself: a
// live document's first request after its network process was replaced
// fails, and the ones after it find the pin again.
void PageRecoveryView::on_resource_load_started(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*,
                                                gpointer data) {
    self_of(data).pin_->apply();
}

void PageRecoveryView::on_progress(GObject*, GParamSpec*, gpointer data) {
    PageRecoveryView& self = self_of(data);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(self.loading_bar_.get()),
                                  webkit_web_view_get_estimated_load_progress(self.view_));
}

void PageRecoveryView::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    PageRecoveryView& self = self_of(data);
    if (available) self.feed(self.event(Kind::network_available));
}

void PageRecoveryView::on_retry_clicked(GtkButton*, gpointer data) {
    PageRecoveryView& self = self_of(data);
    self.feed(self.event(Kind::retry_pressed));
}

gboolean PageRecoveryView::on_timer(gpointer data) {
    PageRecoveryView& self = self_of(data);
    self.timer_ = 0;
    self.feed(self.event(Kind::timer));
    return G_SOURCE_REMOVE;
}

// Often enough that an answer streaming at loopback speed is stopped soon
// past the limit; each look copies what has arrived, so not more often.
constexpr guint size_poll_ms = 250;

void PageRecoveryView::watch_size(bool on) {
    if (on && size_poll_ == 0) {
        size_poll_ = g_timeout_add(size_poll_ms, &PageRecoveryView::on_size_poll, this);
    } else if (!on && size_poll_ != 0) {
        g_source_remove(size_poll_);
        size_poll_ = 0;
    }
}

gboolean PageRecoveryView::on_size_poll(gpointer data) {
    PageRecoveryView& self = self_of(data);
    if (self.size_asked_) return G_SOURCE_CONTINUE;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(self.view_);
    if (resource == nullptr) return G_SOURCE_CONTINUE;
    self.size_asked_ = true;
    webkit_web_resource_get_data(resource, self.size_cancellable_.get(), &PageRecoveryView::on_document_data, data);
    return G_SOURCE_CONTINUE;
}

void PageRecoveryView::on_document_data(GObject* resource, GAsyncResult* result, gpointer data) {
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
    g_free(bytes);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    // Cancelled: the view has gone, and `data` with it.
    if (cancelled) return;
    PageRecoveryView& self = self_of(data);
    self.size_asked_ = false;
    if (self.size_poll_ == 0) return;  // the load has ended meanwhile
    shell::PageEvent received = self.event(Kind::document_received);
    received.bytes = length;
    self.feed(std::move(received));
}

void PageRecoveryView::drop_pending_load() { pending_load_.clear(); }

gboolean PageRecoveryView::on_idle_load(gpointer data) {
    PageRecoveryView& self = self_of(data);
    self.idle_ = 0;
    std::string uri = std::exchange(self.pending_load_, std::string());
    if (!uri.empty()) webkit_web_view_load_uri(self.view_, uri.c_str());
    return G_SOURCE_REMOVE;
}

}  // namespace velvinor::gtk
