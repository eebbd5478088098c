#include "app/permissions.hpp"

#include "util/report.hpp"

namespace velvinor {
namespace {

constexpr std::int64_t stored_granted = 1;
constexpr std::int64_t stored_denied = 2;

constexpr char allow_label[] = "Разрешить";
constexpr char deny_label[] = "Запретить";

}  // namespace

std::string_view permission_state_name(PermissionState state) {
    switch (state) {
        case PermissionState::granted: return "granted";
        case PermissionState::denied: return "denied";
        case PermissionState::default_state: break;
    }
    return "default";
}

std::string_view permission_key(shell::PermissionKind kind) {
    switch (kind) {
        case shell::PermissionKind::notifications: return "PermissionNotifications";
        case shell::PermissionKind::geolocation: return "PermissionGeolocation";
        case shell::PermissionKind::camera: return "PermissionCamera";
        case shell::PermissionKind::microphone: return "PermissionMicrophone";
        case shell::PermissionKind::clipboard_read: return "PermissionClipboardRead";
        case shell::PermissionKind::persistent_storage: return "PermissionPersistentStorage";
    }
    return "PermissionUnknown";
}

PermissionState read_permission(shell::SettingsStore& store, shell::PermissionKind kind) {
    switch (store.integer_for_key(permission_key(kind))) {
        case stored_granted: return PermissionState::granted;
        case stored_denied: return PermissionState::denied;
        default: return PermissionState::default_state;
    }
}

Status remember_permission(shell::SettingsStore& store, shell::PermissionKind kind, PermissionState state) {
    const std::int64_t value = state == PermissionState::granted  ? stored_granted
                               : state == PermissionState::denied ? stored_denied
                                                                  : 0;
    return store.set_integer(permission_key(kind), value);
}

std::string_view permission_question(shell::PermissionKind kind) {
    switch (kind) {
        case shell::PermissionKind::notifications: return "Разрешить Velvinor показывать уведомления?";
        case shell::PermissionKind::geolocation: return "Разрешить Velvinor определять ваше местоположение?";
        case shell::PermissionKind::camera: return "Разрешить Velvinor использовать камеру?";
        case shell::PermissionKind::microphone: return "Разрешить Velvinor использовать микрофон?";
        case shell::PermissionKind::clipboard_read: return "Разрешить Velvinor читать содержимое буфера обмена?";
        case shell::PermissionKind::persistent_storage:
            return "Разрешить Velvinor хранить данные на этом компьютере без удаления?";
    }
    return "Разрешить Velvinor?";
}

bool from_app_top_document(bool from_top_frame, std::optional<std::string_view> document_address,
                           const url::Origin& app_origin) {
    if (!from_top_frame || !document_address) return false;
    auto address = url::Url::parse(*document_address);
    return address && address->origin() == app_origin;
}

shell::PermissionDecision decide_permission(const shell::PermissionRequest& request, const url::Origin& app_origin,
                                            PermissionState remembered) {
    shell::PermissionDecision decision;
    if (!from_app_top_document(request.from_top_frame, request.document_address, app_origin)) return decision;
    switch (remembered) {
        case PermissionState::granted: decision.answer = shell::PermissionDecision::Answer::grant; break;
        case PermissionState::denied: break;
        case PermissionState::default_state:
            decision.answer = shell::PermissionDecision::Answer::ask;
            decision.question = permission_question(request.kind);
            decision.allow_label = allow_label;
            decision.deny_label = deny_label;
            break;
    }
    return decision;
}

shell::PermissionRules permission_rules(shell::SettingsStore& store, url::Origin app_origin) {
    shell::PermissionRules rules;
    rules.decide = [&store, app_origin](const shell::PermissionRequest& request) {
        return decide_permission(request, app_origin, read_permission(store, request.kind));
    };
    rules.answered = [&store](shell::PermissionKind kind, bool granted) {
        Status kept = remember_permission(store, kind, granted ? PermissionState::granted : PermissionState::denied);
        // The answer holds for the rest of the run all the same: the store
        // keeps what it could not write.
        if (!kept) report_failure("Could not save Velvinor settings: ", kept.error());
    };
    rules.notifications_allowed = [&store]() -> std::optional<bool> {
        switch (read_permission(store, shell::PermissionKind::notifications)) {
            case PermissionState::granted: return true;
            case PermissionState::denied: return false;
            case PermissionState::default_state: break;
        }
        return std::nullopt;
    };
    return rules;
}

}  // namespace velvinor
