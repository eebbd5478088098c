#include "host/window_registry.hpp"

#include <utility>

namespace velvinor::shell {

std::shared_ptr<Window> WindowRegistry::find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

void WindowRegistry::add(const std::shared_ptr<Window>& window) {
    std::lock_guard lock(mutex_);
    windows_.insert_or_assign(window->label(), window);
}

void WindowRegistry::remove(const Window& window) {
    const std::string label = window.label();
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
}

std::map<std::string, std::shared_ptr<Window>, std::less<>> WindowRegistry::take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(windows_, {});
}

Status check_window_settings(const WindowSettings& settings, const WindowRegistry& open) {
    if (settings.label.empty()) return Error{"a window needs a label"};
    if (!settings.on_navigation || !settings.on_new_window) {
        return Error{"a window needs a navigation and a new-window policy"};
    }
    if (settings.inner_size.width <= 0 || settings.inner_size.height <= 0 || settings.min_inner_size.width < 0 ||
        settings.min_inner_size.height < 0) {
        return Error{"the window size must be positive"};
    }
    if (settings.native_file_drop) {
        return Error{"this shell has no drop handling of its own; set native_file_drop to false"};
    }
    if (open.find(settings.label)) return Error{"a window labelled '" + settings.label + "' already exists"};
    return {};
}

}  // namespace velvinor::shell
