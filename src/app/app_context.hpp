#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/access_table.hpp"
#include "shell/commands.hpp"
#include "shell/config.hpp"
#include "util/result.hpp"
#include "shell/task_links.hpp"

namespace velvinor {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Security settings of the pages.
struct PageSecurity {
    std::optional<std::string> content_security_policy;  // none
    bool global_page_interface = false;
    bool local_file_protocol = false;
};

struct Configuration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    // The window is created by the setup step; the configuration declares none.
    std::vector<std::string> declared_windows;
    PageSecurity security;
    std::vector<std::string> bundle_icons;
    shell::TaskLinkConfig task_links;
    std::string minimum_system;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Asset {
    std::string mime_type;
    std::string bytes;
};

// The application serves no content of its own: every lookup finds nothing.
class AssetProvider {
public:
    std::optional<Asset> get(std::string_view path) const;
    std::vector<std::string> csp_hashes(std::string_view path) const;
};

struct AppContext {
    Configuration configuration;
    AssetProvider assets;
    PackageInfo package;
    AccessTable access_table;
};

// Builds the context from the build settings. Fails when the version or a
// pattern of the access table does not parse.
Result<AppContext> build_app_context();

// What the shell is told of the application: the context's names and the
// build's desktop settings (pinned certificate, system opener).
shell::ShellConfig shell_config(const AppContext& context);

// The access table's decision, as the shell asks it; holds its own copy of
// the table.
shell::CommandAccessCheck command_access(const AppContext& context);

}  // namespace velvinor
