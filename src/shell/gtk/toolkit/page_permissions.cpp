#include "shell/gtk/toolkit/page_permissions.hpp"

#include <algorithm>
#include <utility>

namespace velvinor::gtk {

extern const char permission_claim_page_script[];
extern const char permission_claim_relay_script[];

namespace {

constexpr char claim_world[] = "velvinor-permission-claim";
constexpr char claim_handler[] = "velvinorPermissionClaim";

// The kinds whose requests the engine takes from frames of the app origin
// too: only a claim of the top document makes them its own.
bool needs_claim(shell::PermissionKind kind) {
    return kind == shell::PermissionKind::geolocation || kind == shell::PermissionKind::camera ||
           kind == shell::PermissionKind::microphone;
}

std::optional<shell::PermissionKind> claimed_kind(std::string_view text) {
    if (text == "geolocation") return shell::PermissionKind::geolocation;
    if (text == "camera") return shell::PermissionKind::camera;
    if (text == "microphone") return shell::PermissionKind::microphone;
    return std::nullopt;
}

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

Result<std::unique_ptr<PagePermissions>> PagePermissions::install(WebKitWebView* view, GtkWindow* window,
                                                                  shell::PermissionRules rules,
                                                                  const char* app_address) {
    std::unique_ptr<PagePermissions> permissions(new PagePermissions(view, window, std::move(rules), app_address));
    auto relay = WorldScript::install(view, permission_claim_relay_script, claim_world, claim_handler,
                                      WorldScript::Replies::none, G_CALLBACK(&PagePermissions::on_claim),
                                      permissions.get(), "a permission claim relay");
    if (!relay) return relay.error();
    permissions->claim_relay_ = std::move(relay).value();
    permissions->claim_script_ =
        webkit_user_script_new(permission_claim_page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), permissions->claim_script_);
    return permissions;
}

void PagePermissions::on_claim(WebKitUserContentManager*, JSCValue* message, gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    if (!jsc_value_is_object(message)) return;
    BytesPtr detail = string_member(message, "detail");
    BytesPtr relay_address = string_member(message, "href");
    const char* view_address = webkit_web_view_get_uri(self.view_);
    if (!detail || !relay_address || view_address == nullptr || view_of(relay_address) != view_address) return;
    auto kind = claimed_kind(view_of(detail));
    if (!kind) return;
    const gint64 now = g_get_monotonic_time();
    std::erase_if(self.claims_, [now](const Claim& claim) { return now - claim.at > claim_lifetime_us; });
    // A page that claims without asking holds a few claims at most.
    if (self.claims_.size() < max_waiting) self.claims_.push_back(Claim{*kind, now});
}

bool PagePermissions::take_claims(const std::vector<shell::PermissionKind>& kinds) {
    const gint64 now = g_get_monotonic_time();
    std::erase_if(claims_, [now](const Claim& claim) { return now - claim.at > claim_lifetime_us; });
    for (shell::PermissionKind kind : kinds) {
        if (!needs_claim(kind)) continue;
        auto found = std::find_if(claims_.begin(), claims_.end(), [kind](const Claim& claim) { return claim.kind == kind; });
        if (found == claims_.end()) return false;
        claims_.erase(found);
    }
    return true;
}

PagePermissions::~PagePermissions() {
    question_.reset();
    claim_relay_.reset();
    if (claim_script_ != nullptr) {
        webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view_), claim_script_);
        webkit_user_script_unref(claim_script_);
    }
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
    // Read as the request comes: the claim belongs to this moment.
    const bool from_top_frame = self.take_claims(kinds);
    self.waiting_.push_back(Waiting{GObjectPtr<GObject>::ref(G_OBJECT(request)), std::move(kinds), from_top_frame});
    if (!self.question_) self.settle();
    return TRUE;
}

void PagePermissions::settle() {
    while (!waiting_.empty() && !question_) {
        Waiting& first = waiting_.front();
        // The view's document is the one the engine asks for, unless a claim
        // was missing (see the header).
        const char* address = webkit_web_view_get_uri(view_);
        shell::PermissionRequest asked;
        asked.document_address = address != nullptr ? std::optional<std::string_view>(address) : std::nullopt;
        asked.from_top_frame = first.from_top_frame;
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
