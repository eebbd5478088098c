#include "shell/gtk/toolkit/navigation_filter.hpp"

#include <libsoup/soup.h>

#include <string>
#include <utility>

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
// refusal at stage 1 or 2 is not asked again at stage 3. Each stage passes
// on whether the user started the navigation and who did: the action's
// user-gesture flag and the request's Referer (the starting document's
// address or origin, which a document can withhold but not forge), kept
// from the action for the stages that see none.
//
// Link clicks of the top document never get this far: the link catcher
// (link_catcher.js) decides them before the engine navigates, and those
// that its last listener cannot see (the page stopped the click's
// propagation, the link is in a closed shadow root) arm the hooks, so that
// the click's navigation decision is asked at stage 1 as a top frame's,
// before any request. Known limit of what is left, navigations by script
// and form: the first request of a foreign top-frame http(s) navigation
// reaches that server before stage 2 refuses it.
namespace {

NavigationHooks& hooks_of(gpointer data) { return *static_cast<NavigationHooks*>(data); }

const char* request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

std::string referrer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer != nullptr ? referrer : "";
}

TopNavigation navigation_of(WebKitNavigationAction* action) {
    return TopNavigation{request_uri(action), webkit_navigation_action_is_user_gesture(action) != FALSE,
                         referrer_of(webkit_navigation_action_get_request(action))};
}

// Enough for a redirect chain and the frames that load beside it.
constexpr std::size_t recent_kept = 16;

void remember(NavigationHooks& hooks, const TopNavigation& navigation) {
    if (hooks.recent.size() == recent_kept) hooks.recent.pop_front();
    hooks.recent.push_back(navigation);
}

// A later stage's navigation: the newest action on `uri` lends it the user's
// part, and the referrer when the stage has no request to read it from.
TopNavigation recalled(const NavigationHooks& hooks, const char* uri, std::string referrer) {
    TopNavigation navigation{uri != nullptr ? uri : "", false, std::move(referrer)};
    for (auto it = hooks.recent.rbegin(); it != hooks.recent.rend(); ++it) {
        if (it->uri != navigation.uri) continue;
        navigation.user_gesture = it->user_gesture;
        if (navigation.referrer.empty()) navigation.referrer = it->referrer;
        break;
    }
    return navigation;
}

bool is_top_frame_request(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* destination = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    return g_strcmp0(destination, "document") == 0;
}

// A link navigation that the user's click in the top document started: the
// link catcher armed the hooks for it (its script says why). Taken once.
bool take_armed_click(NavigationHooks& hooks, WebKitNavigationAction* action, const std::string& uri) {
    if (!hooks.armed_click) return false;
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    if (hooks.armed_click->uri && *hooks.armed_click->uri != uri) return false;
    hooks.armed_click.reset();
    return true;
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
            const TopNavigation navigation = navigation_of(action);
            remember(hooks, navigation);
            const bool ask = webkit_navigation_action_is_redirect(action)
                                 ? is_top_frame_request(action)
                                 : is_about_address(navigation.uri.c_str()) ||
                                       take_armed_click(hooks, action, navigation.uri);
            if (!ask) return FALSE;
            return hooks.allow_top_frame(navigation) ? FALSE : refuse(decision);
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // A target=_blank link or a middle click. Ignoring it also keeps
            // WebKit from emitting `create`.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            hooks.new_window_requested(navigation_of(action));
            return refuse(decision);
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
                return refuse_frame_download(view, response_decision) ? TRUE : FALSE;
            }
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
            WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
            const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
            if (uri == nullptr) uri = request != nullptr ? webkit_uri_request_get_uri(request) : "";
            // An approved response keeps WebKit's own handling (a type it
            // cannot show becomes a download, as in a browser).
            return hooks.allow_top_frame(recalled(hooks, uri, referrer_of(request))) ? FALSE : refuse(decision);
        }
        default:
            return FALSE;
    }
}

// window.open() skips the new-window decision and arrives here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    hooks_of(data).new_window_requested(navigation_of(action));
    return nullptr;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    // Our own refusals, and loads the user or the page stopped: WebKit shows
    // nothing for these, and the target was asked already.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;
    }
    // An address of the app that failed to load is the page's recovery's
    // (page_recovery_view.cpp, connected after this filter), which shows the
    // shell's error view in place of WebKit's. Anything refused keeps the
    // page.
    const NavigationHooks& hooks = hooks_of(data);
    return hooks.allow_top_frame(recalled(hooks, failing_uri, {})) ? FALSE : TRUE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                                        gpointer data) {
    // TRUE also keeps load-failed, and with it the error page, away.
    const NavigationHooks& hooks = hooks_of(data);
    return hooks.allow_top_frame(recalled(hooks, failing_uri, {})) ? FALSE : TRUE;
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
