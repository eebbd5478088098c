// What happens to a page's command call once it has reached the executable:
// the access decision, then the window operation or the program's handler.
#pragma once

#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/commands.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/window.hpp"

namespace velvinor::gtk {

// The commands the program registered with the builder, and their handler.
struct PageCommands {
    std::vector<std::string> names;
    shell::PageCommandHandler handler;
};

// Main thread. `window` shows the calling page. A call is admitted only when
// its address parses and the context's access table allows the command for
// that address and the window's and webview's labels. Admitted calls of the
// two window operations go to `window`, those of a registered name to the
// handler; an admitted name that nobody serves is rejected all the same.
shell::CommandReply dispatch_page_call(const PageCall& call, shell::App& app, shell::Window& window,
                                       const PageCommands& commands);

}  // namespace velvinor::gtk
