#include "build_settings/web_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "build_settings.hpp"

namespace velvinor {

url::Url web_app_base_url() {
    auto parsed = url::Url::parse(build::web_app_base_url);
    if (!parsed) {
        // The build checks the value; reaching this is a defect of the build.
        std::fputs("valid Velvinor URL\n", stderr);
        std::abort();
    }
    return *std::move(parsed);
}

std::string_view web_app_origin_text() { return build::web_app_origin; }

}  // namespace velvinor
