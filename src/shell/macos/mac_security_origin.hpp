// A frame's origin as WebKit tells it, which the page cannot write, read as
// the origins of addresses are.
#pragma once

#import <WebKit/WebKit.h>

#include <cstdint>
#include <optional>

#include "shell/macos/mac_text.hpp"
#include "url/url.hpp"

namespace velvinor::macos {

// None for nil and for a frame without a tuple origin (sandboxed, data:).
inline std::optional<url::Origin> origin_of(WKSecurityOrigin* origin) {
    if (origin == nil || origin.port < 0) return std::nullopt;
    return url::origin_from_parts(utf8(origin.protocol), utf8(origin.host), static_cast<std::uint32_t>(origin.port));
}

}  // namespace velvinor::macos
