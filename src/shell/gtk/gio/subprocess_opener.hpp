#pragma once

#include <string>
#include <utility>

#include "shell/system_opener.hpp"

namespace velvinor::gtk {

// Runs the build's opener program (xdg-open, or a recorder in test builds)
// with the address as its only argument: no shell, the environment and the
// standard streams inherited.
class SubprocessOpener final : public shell::SystemOpener {
public:
    // `program`: an absolute path.
    explicit SubprocessOpener(std::string program) : program_(std::move(program)) {}

    Status open(std::string_view address) override;

private:
    std::string program_;
};

}  // namespace velvinor::gtk
