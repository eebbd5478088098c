#include "app/app_context.hpp"

#include <charconv>
#include <memory>

#include "build_settings/web_app.hpp"
#include "build_settings.hpp"

namespace velvinor {
namespace {

constexpr char product_name[] = "Velvinor";
constexpr char package_name[] = "velvinor";

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('.', start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty()) return false;
        for (char c : part) {
            if (!is_identifier_char(c)) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::optional<std::uint64_t> parse_numeric_identifier(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    const Error invalid{"invalid semantic version \"" + std::string(text) + "\""};
    SemanticVersion version;
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build)) return invalid;
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release)) return invalid;
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return invalid;
        auto number = parse_numeric_identifier(rest.substr(0, dot));
        if (!number) return invalid;
        *parts[i] = *number;
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
    }
    return version;
}

std::optional<Asset> AssetProvider::get(std::string_view) const { return std::nullopt; }

std::vector<std::string> AssetProvider::csp_hashes(std::string_view) const { return {}; }

Result<AppContext> build_app_context() {
    auto version = parse_semantic_version(build::version);
    if (!version) return version.error();
    auto table = build_access_table(web_app_origin_text());
    if (!table) return table.error();

    AppContext context;
    Configuration& config = context.configuration;
    config.product_name = product_name;
    config.version = build::version;
    config.identifier = build::app_id;
    config.package_name = package_name;
    config.bundle_icons = {"icons/Velvinor.icns"};
    config.task_links.desktop_schemes = {"velvinor"};
    config.minimum_system = "macOS 12.0 (arm64)";

    context.package = PackageInfo{product_name, std::move(version).value(), "", "", package_name};
    context.access_table = std::move(table).value();
    return context;
}

shell::ShellConfig shell_config(const AppContext& context) {
    const Configuration& config = context.configuration;
    return shell::ShellConfig{
        .product_name = config.product_name,
        .version = config.version,
        .app_id = config.identifier,
        .task_links = config.task_links,
        .web_app_host = build::web_app_hostname,
        .dev_certificate_pem = build::dev_certificate_pem,
        .system_opener = build::system_opener,
    };
}

shell::CommandAccessCheck command_access(const AppContext& context) {
    auto table = std::make_shared<const AccessTable>(context.access_table);
    return [table](std::string_view command, const shell::PageCaller& caller) {
        // The application serves no content of its own, so every caller is
        // a remote page.
        return is_command_allowed(*table, command, caller);
    };
}

}  // namespace velvinor
