// The page commands, each named once with its handler and who may call it;
// the startup registers the handlers from here and the access table is
// built from here.
#pragma once

#include <span>

#include "shell/app.hpp"

namespace velvinor {

// Who may call a command.
enum class CommandCallers {
    // Pages of the web application origin, in the window `main`.
    web_app_in_main_window,
};

struct PageCommandEntry {
    const char* name;
    // Null for the window operations that the shell serves itself.
    shell::PageCommandHandler handler;
    CommandCallers callers;
};

// Every command the page may call: the table copy and the two window
// operations of the drag regions.
std::span<const PageCommandEntry> page_command_table();

}  // namespace velvinor
