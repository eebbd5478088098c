#pragma once

#include <string_view>

#include "url/url.hpp"

namespace velvinor {

// The web application base address, freshly parsed on each call so that a
// caller may change its copy.
url::Url web_app_base_url();

// The web application origin written without a path, as the build fixed it.
std::string_view web_app_origin_text();

}  // namespace velvinor
