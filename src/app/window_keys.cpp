#include "app/window_keys.hpp"

namespace velvinor {

bool may_step_history(const url::Origin& app, const std::optional<url::Url>& neighbour) {
    if (!neighbour || app.is_opaque()) return false;
    return neighbour->origin() == app;
}

std::string_view view_key_item(shell::ViewKey key) {
    switch (key) {
    case shell::ViewKey::refresh:
        return "refresh-screen";
    case shell::ViewKey::zoom_in:
        return "zoom-in";
    case shell::ViewKey::zoom_out:
        return "zoom-out";
    case shell::ViewKey::zoom_reset:
        return "zoom-reset";
    }
    return {};
}

}  // namespace velvinor
