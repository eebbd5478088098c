#include "shell/gtk/toolkit/navigation_filter.hpp"

#include <libsoup/soup.h>

#include "shell/gtk/toolkit/downloads.hpp"

namespace velvinor::gtk {

// How the top frame is told apart (WebKitGTK 2.50):
//
// A navigation decision carries no frame: no main-frame flag, a NULL frame
// name in every case, and on the first request no Sec-Fetch-* header yet.
// Refusing there would refuse cross-origin iframes too. So the question is
// asked at the first stage that does know the frame:
//
//  1. Redirect hops (webkit_navigation_action_is_redirect): the redirected
//     request carries Sec-Fetch-Dest, "document" for the top frame and
//     "iframe" for a frame. A top-frame hop is asked before its request
//     leaves. Hosts that get no Sec-Fetch headers (plain http off loopback)
//     fall through to stage 2.
//     about: addresses never reach a later stage (WebKit makes their
//     documents without a response) and the decision cannot tell the top
//     frame from a frame, so a navigation to one is asked right here. The
//     program's answer for an about: address is always no and opens nothing;
//     the price is that a frame which has shown a document can no longer be
//     sent to about:blank by script and keeps its document instead. Frames
//     still start on about:blank (WebKit does not ask about a frame's initial
//     empty document) and about:srcdoc is left alone (a top frame cannot be
//     sent there).
//  2. The response decision: webkit_response_policy_decision_is_main_frame_
//     main_resource is exact for http(s), data: and file: documents. A
//     refusal here keeps the page (load-failed then reports
//     WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE).
//  3. Loads that end before any response, which WebKit reports through the
//     view's load-failed signals, and those are emitted for the top frame
//     only: an address no engine can show (tg:, mailto:) fails with
//     WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, a foreign host whose certificate
//     fails reaches load-failed-with-tls-errors, an unreachable host fails
//     with a network error. The target is asked there; when it is refused,
//     returning TRUE keeps WebKit's error page from replacing the app.
//
// Every other navigation decision is left to WebKit's default (use), and a
// refusal at stage 1 or 2 is not asked again at stage 3.
//
// Known limit: the first request of a foreign top-frame http(s) navigation
// reaches that server before stage 2 refuses it.
namespace {

NavigationHooks& hooks_of(gpointer data) { return *static_cast<NavigationHooks*>(data); }

const char* request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

bool is_top_frame_request(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* destination = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    return g_strcmp0(destination, "document") == 0;
}

bool is_about_address(const char* uri) {
    return g_ascii_strncasecmp(uri, "about:", 6) == 0 && g_ascii_strcasecmp(uri, "about:srcdoc") != 0;
}

gboolean refuse(WebKitPolicyDecision* decision) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    NavigationHooks& hooks = hooks_of(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = request_uri(action);
            const bool ask = webkit_navigation_action_is_redirect(action) ? is_top_frame_request(action)
                                                                          : is_about_address(uri);
            if (!ask) return FALSE;
            return hooks.allow_top_frame(uri) ? FALSE : refuse(decision);
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // A target=_blank link or a middle click. Ignoring it also keeps
            // WebKit from emitting `create`.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            hooks.new_window_requested(request_uri(action));
            return refuse(decision);
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
                return refuse_frame_download(view, response_decision) ? TRUE : FALSE;
            }
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
            const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
            if (uri == nullptr) {
                WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
                uri = request != nullptr ? webkit_uri_request_get_uri(request) : "";
            }
            // An approved response keeps WebKit's own handling (a type it
            // cannot show becomes a download, as in a browser).
            return hooks.allow_top_frame(uri != nullptr ? uri : "") ? FALSE : refuse(decision);
        }
        default:
            return FALSE;
    }
}

// window.open() skips the new-window decision and arrives here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    hooks_of(data).new_window_requested(request_uri(action));
    return nullptr;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    // Our own refusals, and loads the user or the page stopped: WebKit shows
    // nothing for these, and the target was asked already.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;
    }
    // An address of the app that failed to load gets WebKit's error page:
    // that is the truth about the app. Anything refused keeps the page.
    return hooks_of(data).allow_top_frame(failing_uri != nullptr ? failing_uri : "") ? FALSE : TRUE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                                        gpointer data) {
    // TRUE also keeps load-failed, and with it the error page, away.
    return hooks_of(data).allow_top_frame(failing_uri != nullptr ? failing_uri : "") ? FALSE : TRUE;
}

}  // namespace

void connect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
    g_signal_connect(view, "create", G_CALLBACK(on_create), hooks);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), hooks);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), hooks);
}

void disconnect_navigation_filter(WebKitWebView* view, NavigationHooks* hooks) {
    g_signal_handlers_disconnect_by_data(view, hooks);
}

}  // namespace velvinor::gtk
