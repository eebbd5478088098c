// The GTK side of a page's recovery: WebKit's load and process signals
// become shell::PageEvent values for the executable's PageRecovery, and its
// answers become the shell's error view, the loading bar, a timer and the
// loads it asks for. Toolkit module only, main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/toolkit/certificate_pin.hpp"
#include "shell/gtk/ui_backend.hpp"

namespace velvinor::gtk {

class PageRecoveryView {
public:
    using Hook = shell::PageRecoveryHook;

    // Connects to `view` (after the navigation filter, so that the filter
    // has had its say on each signal first) and lays the error view and the
    // loading bar into `overlay`, which holds the view; whatever the overlay
    // gets later is drawn above them. `pin` may be null.
    PageRecoveryView(WebKitWebView* view, GtkOverlay* overlay, Hook hook, AddressParser parse_address,
                     std::shared_ptr<const CertificatePin> pin);
    PageRecoveryView(const PageRecoveryView&) = delete;
    PageRecoveryView& operator=(const PageRecoveryView&) = delete;
    // Takes its handlers and sources off; the widgets go with the overlay.
    ~PageRecoveryView();

    void reload();
    // The program loads an address of its own in the view: a load the
    // recovery has yet to start would replace it, and is dropped.
    void drop_pending_load();

private:
    void feed(shell::PageEvent event);
    void apply(shell::PageRecoveryOutput out);
    shell::PageEvent event(shell::PageEvent::Kind kind) const;
    std::optional<url::Url> address(const char* uri) const;
    void build_widgets(GtkOverlay* overlay);
    void show_error(const shell::ErrorViewText& text);
    void hide_error();

    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent load_event, gchar* uri, GError* error,
                                   gpointer self);
    static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                                   GTlsCertificateFlags errors, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                         gpointer self);
    static void on_progress(GObject* view, GParamSpec* property, gpointer self);
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
    static void on_retry_clicked(GtkButton* button, gpointer self);
    static gboolean on_timer(gpointer self);
    static gboolean on_idle_load(gpointer self);
    static gboolean on_size_poll(gpointer self);
    static void on_document_data(GObject* resource, GAsyncResult* result, gpointer self);
    void watch_size(bool on);

    WebKitWebView* view_;
    Hook hook_;
    AddressParser parse_address_;
    std::shared_ptr<const CertificatePin> pin_;
    GNetworkMonitor* monitor_ = nullptr;

    // In the overlay; held here as well, so that they outlive a window that
    // is being torn down until the handlers are off.
    GObjectPtr<GtkWidget> error_view_;
    GObjectPtr<GtkWidget> title_;
    GObjectPtr<GtkWidget> reason_;
    GObjectPtr<GtkWidget> retry_;
    GObjectPtr<GtkWidget> loading_bar_;

    guint timer_ = 0;
    // Loads are started from the main loop, never inside the engine's own
    // signal that asked for them.
    guint idle_ = 0;
    std::string pending_load_;
    // While the top frame's document loads, how much of it has arrived is
    // asked for now and then (WebKitGTK 2.50 tells a resource's size only
    // through its data). Cancelled when the view goes, so that an answer
    // after that never reaches it.
    guint size_poll_ = 0;
    bool size_asked_ = false;
    GObjectPtr<GCancellable> size_cancellable_;
    // The one extra try after a failure that a fresh pin may mend; cleared
    // when a document commits.
    bool pinned_again_ = false;
};

}  // namespace velvinor::gtk
