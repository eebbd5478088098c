#include "app/navigation_policy.hpp"


#include "util/report.hpp"

namespace velvinor {

bool is_external_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "tg" || scheme == "mailto";
}

void open_external(shell::SystemOpener& opener, const url::Url& address) {
    std::string_view scheme = address.scheme();
    if (scheme.empty() || !is_external_scheme(scheme)) return;
    if (Status started = opener.open(address.href()); !started) {
        report_failure("Could not open the link: ", started.error());
    }
}

bool allow_navigation(shell::SystemOpener& opener, const url::Origin& allowed, const url::Url& target) {
    if (target.origin() == allowed) return true;
    open_external(opener, target);
    return false;
}

void handle_new_window(shell::SystemOpener& opener, const url::Url& target) {
    open_external(opener, target);
}

}  // namespace velvinor
