// The page's permission requests: each one read into the program's terms,
// decided by the window's rules, and asked of the user with a question of
// ours when the rules say so. One question at a time; the requests that
// come meanwhile wait for it and are decided again afterwards, when the
// answer may already cover them. Also gives the engine the remembered
// notification answer for every web process it starts, as its API asks;
// WebKitGTK 2.50 still shows "default" in Notification.permission until the
// page has asked (found by experiment), and then answers from the rules.
// Toolkit module only.
//
// WebKitGTK 2.50 tells neither the frame nor the origin of a request. What it
// refuses by itself, without a request (found by experiment): notifications
// (also without a user's click) and clipboard reads from every frame, and
// geolocation, camera and microphone from frames of another origin. So a
// request is taken as the view's document's, which the rules check against
// the app origin. A frame of the app origin does reach us asking for
// geolocation, the camera or the microphone: those count as the top
// document's only when the top document's own API claimed them just before
// (permission_claim_page.js, through a relay of its own world), once each
// and for a few seconds. A frame can still make the call through the top
// document's API, as the web lets a frame of the same origin do anything the
// top document does.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <deque>
#include <memory>
#include <vector>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/permission_question.hpp"
#include "shell/gtk/toolkit/world_script.hpp"
#include "shell/page_permissions.hpp"

namespace velvinor::gtk {

class PagePermissions {
public:
    // Main thread, before the view's first load. `app_address` is the
    // window's start address, whose origin the remembered notification
    // answer is for.
    static Result<std::unique_ptr<PagePermissions>> install(WebKitWebView* view, GtkWindow* window,
                                                            shell::PermissionRules rules, const char* app_address);
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;
    // Refuses what still waits and takes the question away.
    ~PagePermissions();

    // At most this many requests wait for a question; more are refused.
    static constexpr std::size_t max_waiting = 16;
    // How long a claim of the top document waits for its request.
    static constexpr gint64 claim_lifetime_us = 3 * G_USEC_PER_SEC;

private:
    struct Waiting {
        GObjectPtr<GObject> request;
        std::vector<shell::PermissionKind> kinds;
        bool from_top_frame = false;
    };
    struct Claim {
        shell::PermissionKind kind;
        gint64 at;
    };

    PagePermissions(WebKitWebView* view, GtkWindow* window, shell::PermissionRules rules, const char* app_address);
    static void on_claim(WebKitUserContentManager* manager, JSCValue* message, gpointer self);
    // Whether the top document claimed a request of each of `kinds`; takes
    // the claims.
    bool take_claims(const std::vector<shell::PermissionKind>& kinds);

    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static void on_initialize_notifications(WebKitWebContext* context, gpointer self);
    void settle();
    void answered(shell::PermissionKind kind, std::optional<bool> granted);

    WebKitWebView* view_;
    GtkWindow* window_;
    shell::PermissionRules rules_;
    struct OriginUnref {
        void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
    };
    std::unique_ptr<WebKitSecurityOrigin, OriginUnref> app_origin_;
    GObjectPtr<WebKitWebContext> context_;
    gulong initialize_signal_ = 0;
    std::deque<Waiting> waiting_;
    std::vector<Claim> claims_;
    std::unique_ptr<WorldScript> claim_relay_;
    WebKitUserScript* claim_script_ = nullptr;
    std::unique_ptr<PermissionQuestion> question_;
    shell::PermissionKind asked_kind_ = shell::PermissionKind::notifications;
};

}  // namespace velvinor::gtk
