#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands.hpp"
#include "util/result.hpp"
#include "url/url.hpp"

namespace velvinor {

// The two window operations that the page's drag regions call are the
// shell's (start_dragging_command, toggle_maximize_command); the table copy
// is the program's.
using shell::start_dragging_command;
using shell::toggle_maximize_command;
inline constexpr char copy_telegram_table_command[] = "copy_telegram_table";

// A remote-address pattern: an origin plus path, query and fragment parts,
// each either "*" (any) or an exact text.
struct RemotePattern {
    url::Origin origin;
    std::string path = "*";
    std::string query = "*";
    std::string fragment = "*";
};

// Pages a grant admits: local content, or remote pages matching the pattern.
struct ExecutionContext {
    enum class Kind { local, remote };
    Kind kind = Kind::remote;
    std::optional<RemotePattern> remote;
};

struct Grant {
    ExecutionContext context;
    std::vector<std::string> window_labels;   // glob patterns
    std::vector<std::string> webview_labels;  // glob patterns
};

struct AccessTable {
    std::map<std::string, std::vector<Grant>, std::less<>> allowed;
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// Who calls, as the shell tells it.
using Caller = shell::PageCaller;

// Reads a pattern written as an origin without a path; missing or empty
// parts become "*", and so does the path "/".
Result<RemotePattern> parse_remote_pattern(std::string_view text);

// Glob match with "*" (any run) and "?" (one byte).
bool glob_match(std::string_view pattern, std::string_view text);

// The decision for a call of `command` by `caller`.
bool is_command_allowed(const AccessTable& table, std::string_view command, const Caller& caller);

// The program's table, from the page command table (page_commands.hpp):
// the table copy command and the two window operations, for the web
// application origin in the window `main`.
Result<AccessTable> build_access_table(std::string_view web_app_origin);

}  // namespace velvinor
