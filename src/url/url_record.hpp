// The parser's working form of an address, and the bridge between it and the
// compact Url. Internal to src/url.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace velvinor::url::detail {

// An address as the parser builds it, one string per part. A list path is kept
// serialised ("/" before each segment, so "" is the empty list and "/" one
// empty segment): popping a segment is a truncation at the last '/'.
struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;  // serialised; meaningful when has_host
    bool has_host = false;
    std::optional<std::uint16_t> port;
    std::string path;
    bool opaque_path = false;
    std::string query;
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;
};

// A parsed Url seen part by part, without copying (views into its href).
struct UrlParts {
    std::string_view scheme;
    std::string_view username;
    std::string_view password;
    std::string_view host;
    bool has_host = false;
    std::optional<std::uint16_t> port;
    std::string_view path;
    bool opaque_path = false;
    std::string_view query;
    bool has_query = false;
};

enum class StateOverride { none, host, hostname };

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses `input` into the empty `url`, relative to `base` when it is not null.
bool parse_record(std::string_view input, const UrlParts* base, UrlRecord& url);

// Parses `input` into the existing `url` starting from the host or hostname
// state, as the URL API's setters do. As there, parts set before a failure stay
// set (a host followed by a bad port), so `url` is to be kept either way; the
// result is false where the parser gives up.
bool parse_record_override(std::string_view input, UrlRecord& url, StateOverride state_override);

struct UrlAccess {
    static UrlParts parts(const Url& url);
    static UrlRecord record(const Url& url);
    // nullopt when the serialisation would not fit the Url's 32-bit offsets.
    static std::optional<Url> from_record(const UrlRecord& record);
};

}  // namespace velvinor::url::detail
