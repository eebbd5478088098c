// The live windows of an application by label, and the checks a new
// window's settings must pass, the same for every backend.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "shell/window.hpp"

namespace velvinor::shell {

class WindowRegistry {
public:
    // Any thread: the lookup never waits for the main loop.
    std::shared_ptr<Window> find(std::string_view label) const;

    // Main thread, in the step that made the window: records it under its
    // label.
    void add(const std::shared_ptr<Window>& window);
    // Main thread, when the native window has gone: forgets it, unless a
    // later window of the same label has taken its place.
    void remove(const Window& window);
    // Main thread, as the loop ends: every window, in label order, and none
    // recorded any more.
    std::map<std::string, std::shared_ptr<Window>, std::less<>> take_all();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
};

// What the host requires of a new window's settings before any platform
// sees them: a label no open window has, both policies, sizes above zero,
// and no drop handling of the shell's own (the page handles dropped files).
Status check_window_settings(const WindowSettings& settings, const WindowRegistry& open);

}  // namespace velvinor::shell
