// The page's permission requests: each one read into the program's terms,
// decided by the window's rules, and asked of the user with a question of
// ours when the rules say so. One question at a time; the requests that
// come meanwhile wait for it and are decided again afterwards, when the
// answer may already cover them. Also gives the engine the remembered
// notification answer for every web process it starts. Toolkit module only.
//
// WebKitGTK 2.50 tells neither the frame nor the origin of a request. What it
// refuses by itself, without a request (found by experiment): notifications
// and clipboard reads from every frame, and geolocation, camera and
// microphone from frames of another origin. So a request is taken as the top
// document's, which the rules check against the app origin; what cannot be
// told apart is a frame of the app origin asking for geolocation, the camera
// or the microphone, which by the web's rules can make the same call through
// the top document in any case.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <deque>
#include <memory>
#include <vector>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/permission_question.hpp"
#include "shell/page_permissions.hpp"

namespace velvinor::gtk {

class PagePermissions {
public:
    // Main thread, before the view's first load. `app_address` is the
    // window's start address, whose origin the remembered notification
    // answer is for.
    PagePermissions(WebKitWebView* view, GtkWindow* window, shell::PermissionRules rules, const char* app_address);
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;
    // Refuses what still waits and takes the question away.
    ~PagePermissions();

    // At most this many requests wait for a question; more are refused.
    static constexpr std::size_t max_waiting = 16;

private:
    struct Waiting {
        GObjectPtr<GObject> request;
        std::vector<shell::PermissionKind> kinds;
    };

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
    std::unique_ptr<PermissionQuestion> question_;
    shell::PermissionKind asked_kind_ = shell::PermissionKind::notifications;
};

}  // namespace velvinor::gtk
