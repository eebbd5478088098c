// The rules behind the window's own keys (history, refresh, zoom), which
// each backend reads from the keyboard, the mouse and the touchpad.
#pragma once

#include <optional>
#include <string_view>

#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor {

// Whether a history key (back or forward) may take the window to
// `neighbour`, the entry next to the shown page in that direction of its
// history: only to a page of the app's own origin. None (no entry that way,
// or one the engine names with an address that does not parse) keeps the
// page where it is.
bool may_step_history(const url::Origin& app, const std::optional<url::Url>& neighbour);

// What a view key does: the View menu item it stands for.
std::string_view view_key_item(shell::ViewKey key);

}  // namespace velvinor
