// Host parsing and serialisation: domains (through domain to ASCII), IPv4 in
// all its number forms, IPv6, and the opaque hosts of non-special URLs.
// Internal to src/url.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::url::detail {

// Parses `input` as the host of a URL and writes its serialisation to `out`
// ("[::1]" for IPv6, dotted decimal for IPv4). `is_opaque` is true for URLs
// whose scheme is not special. Returns false when `input` is not a valid host;
// `out` is then unspecified.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace velvinor::url::detail
