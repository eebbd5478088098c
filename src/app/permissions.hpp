// Who may use what of the desktop: the page's permission requests, decided
// once for every backend. Only the top frame of the app origin is ever
// asked about; a frame or another origin is refused without a question.
// The user's answer is kept per kind in the settings store, beside the zoom.
#pragma once

#include <optional>
#include <string_view>

#include "shell/page_permissions.hpp"
#include "shell/settings_store.hpp"
#include "url/url.hpp"
#include "util/result.hpp"

namespace velvinor {

// What the page's `Notification.permission` and the Permissions API call
// the three states.
enum class PermissionState { default_state, granted, denied };

std::string_view permission_state_name(PermissionState state);

// The settings key of a kind's remembered answer: an integer, 1 granted,
// 2 denied, anything else not yet asked.
std::string_view permission_key(shell::PermissionKind kind);

PermissionState read_permission(shell::SettingsStore& store, shell::PermissionKind kind);
Status remember_permission(shell::SettingsStore& store, shell::PermissionKind kind, PermissionState state);

// Whether a request of the page comes from the one place that may use the
// desktop's facilities: the top frame, showing a document of `app_origin`
// (the address as the engine reports it, never a text the page wrote). An
// opaque origin equals no other, the app's included.
bool from_app_top_document(bool from_top_frame, std::optional<std::string_view> document_address,
                           const url::Origin& app_origin);

// The question the user is asked the first time the app asks for `kind`.
std::string_view permission_question(shell::PermissionKind kind);

// The answer to a request of the page, for the window whose app origin is
// `app_origin`: refused unless the top frame of a document of that origin
// asked; then the remembered answer, or the question when there is none.
shell::PermissionDecision decide_permission(const shell::PermissionRequest& request, const url::Origin& app_origin,
                                            PermissionState remembered);

// The window's rules over the store.
shell::PermissionRules permission_rules(shell::SettingsStore& store, url::Origin app_origin);

}  // namespace velvinor
