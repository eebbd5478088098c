// A page's native command call as it crosses from the toolkit module, where
// the bridge reads it out of WebKit, to the executable, where the access
// table and the program's handler decide it. Plain types only: this header
// is on both sides of that seam.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/commands.hpp"

namespace velvinor::gtk {

// One call as the relay posted it. The address is the relay's own reading of
// its document's location at the moment of the call; nothing the page wrote
// reaches this field. Valid for the duration of the dispatch.
struct PageCall {
    std::string_view command;
    std::string_view arguments_json;
    std::string_view document_address;
};

// Main thread, synchronously inside the bridge's dispatch: the reply the
// page's promise gets.
using PageCallHandler = std::function<shell::CommandReply(const PageCall&)>;

// The refusal for a call the access table does not admit, and for a call
// whose address is not the view's: the page learns no more than that it may
// not.
inline std::string refusal_text(std::string_view command) {
    return "Command " + std::string(command) + " is not allowed for this page";
}

}  // namespace velvinor::gtk
