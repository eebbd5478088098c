#include "shell/gtk/toolkit/page_permissions.hpp"

#include <algorithm>
#include <utility>

namespace velvinor::gtk {
namespace {

// The kinds a request of the engine asks for; empty for one the program has
// no rule for, which the engine then answers as it always does.
std::vector<shell::PermissionKind> kinds_of(WebKitPermissionRequest* request) {
    using shell::PermissionKind;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::notifications};
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::geolocation};
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::clipboard_read};
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Sharing the screen is none of the kinds the app may ask for.
        if (webkit_user_media_permission_is_for_display_device(media)) return {};
        std::vector<PermissionKind> kinds;
        if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(PermissionKind::camera);
        if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(PermissionKind::microphone);
        return kinds;
    }
    return {};
}

}  // namespace

PagePermissions::PagePermissions(WebKitWebView* view, GtkWindow* window, shell::PermissionRules rules,
                                 const char* app_address)
    : view_(view), window_(window), rules_(std::move(rules)), app_origin_(webkit_security_origin_new_for_uri(app_address)) {
    g_signal_connect(view_, "permission-request", G_CALLBACK(&PagePermissions::on_permission_request), this);
    context_ = GObjectPtr<WebKitWebContext>::ref(webkit_web_view_get_context(view_));
    initialize_signal_ = g_signal_connect(context_.get(), "initialize-notification-permissions",
                                          G_CALLBACK(&PagePermissions::on_initialize_notifications), this);
}

PagePermissions::~PagePermissions() {
    question_.reset();
    if (initialize_signal_ != 0) g_signal_handler_disconnect(context_.get(), initialize_signal_);
    g_signal_handlers_disconnect_by_data(view_, this);
    for (Waiting& waiting : waiting_) webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(waiting.request.get()));
}

void PagePermissions::on_initialize_notifications(WebKitWebContext* context, gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    if (!self.app_origin_ || !self.rules_.notifications_allowed) return;
    // Nothing decided: the page's first request asks the user.
    std::optional<bool> allowed = self.rules_.notifications_allowed();
    if (!allowed) return;
    GList* origins = g_list_prepend(nullptr, self.app_origin_.get());
    webkit_web_context_initialize_notification_permissions(context, *allowed ? origins : nullptr,
                                                           *allowed ? nullptr : origins);
    g_list_free(origins);
}

gboolean PagePermissions::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    std::vector<shell::PermissionKind> kinds = kinds_of(request);
    if (kinds.empty()) return FALSE;
    if (!self.rules_.decide || self.waiting_.size() >= max_waiting) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    self.waiting_.push_back(Waiting{GObjectPtr<GObject>::ref(G_OBJECT(request)), std::move(kinds)});
    if (!self.question_) self.settle();
    return TRUE;
}

void PagePermissions::settle() {
    while (!waiting_.empty() && !question_) {
        Waiting& first = waiting_.front();
        // The view's document is the one the engine asks for (see the
        // header).
        const char* address = webkit_web_view_get_uri(view_);
        shell::PermissionRequest asked;
        asked.document_address = address != nullptr ? std::optional<std::string_view>(address) : std::nullopt;
        asked.from_top_frame = true;
        bool granted = true;
        std::optional<shell::PermissionDecision> question;
        for (shell::PermissionKind kind : first.kinds) {
            asked.kind = kind;
            shell::PermissionDecision decision = rules_.decide(asked);
            if (decision.answer == shell::PermissionDecision::Answer::deny) {
                granted = false;
                question.reset();
                break;
            }
            if (decision.answer == shell::PermissionDecision::Answer::ask && !question) {
                question = std::move(decision);
                question->answer = shell::PermissionDecision::Answer::ask;
                asked_kind_ = kind;
            }
        }
        if (question && granted) {
            const shell::PermissionKind kind = asked_kind_;
            question_ = std::make_unique<PermissionQuestion>(
                window_, *question, [this, kind](std::optional<bool> answer) { answered(kind, answer); });
            return;
        }
        auto* request = WEBKIT_PERMISSION_REQUEST(first.request.get());
        if (granted) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        waiting_.pop_front();
    }
}

void PagePermissions::answered(shell::PermissionKind kind, std::optional<bool> granted) {
    // Called from the question's own handler: it goes once this returns.
    std::unique_ptr<PermissionQuestion> done = std::move(question_);
    if (granted && rules_.answered) rules_.answered(kind, *granted);
    if (!granted && !waiting_.empty()) {
        // Closed without an answer: the request that asked is refused, and
        // nothing is remembered, so the next one asks again.
        webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(waiting_.front().request.get()));
        waiting_.pop_front();
    }
    // The question window goes after its handler has returned.
    g_idle_add_once([](gpointer question) { delete static_cast<PermissionQuestion*>(question); }, done.release());
    settle();
}

}  // namespace velvinor::gtk
