#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <utility>

#include "shell/system_opener.hpp"

namespace velvinor::gtk {

// Runs the build's opener program (xdg-open, or a recorder in test builds)
// with the address as its only argument: no shell, the standard streams
// inherited, and the environment the program itself was started with.
//
// What the program later sets for its own toolkit (software rendering on a
// machine without a GPU) is not for the browser or mail program that the
// opener starts, and neither is the start-up notice the program has
// consumed; so the environment is taken when the opener is made, before the
// toolkit loads, without those notices.
class SubprocessOpener final : public shell::SystemOpener {
public:
    // `program`: an absolute path.
    explicit SubprocessOpener(std::string program);

    Status open(std::string_view address) override;

private:
    struct StrvFree {
        void operator()(gchar** strv) const { g_strfreev(strv); }
    };

    std::string program_;
    std::unique_ptr<gchar*, StrvFree> environment_;
};

}  // namespace velvinor::gtk
