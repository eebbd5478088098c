#pragma once

#include "shell/system_opener.hpp"

namespace velvinor::gtk {

// Runs the build's opener program (xdg-open, or a recorder in test builds)
// with the address as its only argument: no shell, the environment and the
// standard streams inherited.
class SubprocessOpener final : public shell::SystemOpener {
public:
    Status open(std::string_view address) override;
};

}  // namespace velvinor::gtk
