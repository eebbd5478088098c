#pragma once

#include "shell/system_opener.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor {

// The schemes whose addresses the system opens when the window turns them away.
bool is_external_scheme(std::string_view scheme);

// Hands http, https, tg and mailto addresses to the system opener; anything
// else is dropped. A failed start is reported on standard error.
void open_external(shell::SystemOpener& opener, const url::Url& address);

// Yes when `target` lies on `allowed`; otherwise the address goes to the
// system opener and the page stays where it is.
bool allow_navigation(shell::SystemOpener& opener, const url::Origin& allowed, const url::Url& target);

// The page never gets a second window; the address goes to the system
// opener. What the page asked of the window is not read.
void handle_new_window(shell::SystemOpener& opener, const url::Url& target);

}  // namespace velvinor
