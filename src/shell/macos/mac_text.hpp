// Text between C++ and Foundation: UTF-8 both ways, NUL and all, and
// addresses.
#pragma once

#import <Foundation/Foundation.h>

#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace velvinor::macos {

// Nil when `text` is not UTF-8.
inline NSString* ns_string(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

// `fallback` when `text` is not UTF-8.
inline NSString* ns_string_or(std::string_view text, NSString* fallback) {
    NSString* string = ns_string(text);
    return string != nil ? string : fallback;
}

// The whole string as UTF-8, also past a NUL (UTF8String would stop there).
inline std::string utf8(NSString* text) {
    if (text == nil) return {};
    NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding];
    return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

// The address an NSURL holds, parsed; none for nil or a text that does not
// parse.
inline std::optional<url::Url> address_of(NSURL* address) {
    if (address == nil) return std::nullopt;
    return url::Url::parse(utf8(address.absoluteString));
}

}  // namespace velvinor::macos
