#include "commands/access_table.hpp"

#include "commands/page_commands.hpp"

namespace velvinor {
namespace {

std::string wildcard_if_empty(std::string_view part) {
    return part.empty() ? std::string("*") : std::string(part);
}

bool part_matches(const std::string& pattern, std::string_view value) {
    return pattern == "*" || pattern == value;
}

// A URL component without its leading "?" or "#".
std::string_view without_marker(const std::string& component) {
    std::string_view view(component);
    return view.empty() ? view : view.substr(1);
}

bool grant_matches(const Grant& grant, const Caller& caller) {
    if (grant.context.kind == ExecutionContext::Kind::local) {
        if (caller.remote_address) return false;
    } else {
        if (!caller.remote_address || !grant.context.remote) return false;
        const RemotePattern& pattern = *grant.context.remote;
        const url::Url& address = *caller.remote_address;
        if (!(address.origin() == pattern.origin)) return false;
        if (!part_matches(pattern.path, address.pathname())) return false;
        if (!part_matches(pattern.query, without_marker(address.search()))) return false;
        if (!part_matches(pattern.fragment, without_marker(address.hash()))) return false;
    }
    for (const std::string& label : grant.webview_labels) {
        if (glob_match(label, caller.webview_label)) return true;
    }
    for (const std::string& label : grant.window_labels) {
        if (glob_match(label, caller.window_label)) return true;
    }
    return false;
}

bool any_grant_matches(const std::vector<Grant>& grants, const Caller& caller) {
    for (const Grant& grant : grants) {
        if (grant_matches(grant, caller)) return true;
    }
    return false;
}

}  // namespace

Result<RemotePattern> parse_remote_pattern(std::string_view text) {
    auto parsed = url::Url::parse(text);
    if (!parsed || parsed->origin().is_opaque()) {
        return Error{"invalid remote address pattern \"" + std::string(text) + "\""};
    }
    std::string path = parsed->pathname();
    return RemotePattern{
        parsed->origin(),
        path.empty() || path == "/" ? std::string("*") : path,
        wildcard_if_empty(without_marker(parsed->search())),
        wildcard_if_empty(without_marker(parsed->hash())),
    };
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtracking point for the last "*".
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool is_command_allowed(const AccessTable& table, std::string_view command, const Caller& caller) {
    if (auto denied = table.denied.find(command); denied != table.denied.end()) {
        for (const Grant& grant : denied->second) {
            // A denial applies to every caller of its execution context.
            Grant any_label = grant;
            any_label.window_labels = {"*"};
            if (grant_matches(any_label, caller)) return false;
        }
    }
    auto allowed = table.allowed.find(command);
    if (allowed == table.allowed.end()) return false;
    return any_grant_matches(allowed->second, caller);
}

Result<AccessTable> build_access_table(std::string_view web_app_origin) {
    auto pattern = parse_remote_pattern(web_app_origin);
    if (!pattern) return pattern.error();
    Grant web_app_in_main{ExecutionContext{ExecutionContext::Kind::remote, pattern.value()},
                          {shell::main_window_label}, {}};
    AccessTable table;
    for (const PageCommandEntry& command : page_command_table()) {
        switch (command.callers) {
            case CommandCallers::web_app_in_main_window: table.allowed[command.name].push_back(web_app_in_main); break;
        }
    }
    return table;
}

}  // namespace velvinor
