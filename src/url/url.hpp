// Addresses and origins exactly as browser engines parse and compare them:
// backslashes, IPv4 number forms, default ports, blob: origins, opaque paths
// and IDNA hosts all behave as they do in a page, so a decision taken here on
// an address agrees with what the web view will do with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velvinor::url {

namespace detail {
struct UrlAccess;
}

class Origin {
public:
    // A fresh opaque origin: equal only to itself and to copies of it.
    static Origin opaque();
    static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);

    bool is_opaque() const { return opaque_id_ != 0; }
    // Empty for an opaque origin.
    const std::string& scheme() const { return scheme_; }
    // The serialised host, e.g. "example.com", "[::1]"; empty for an opaque origin.
    const std::string& host() const { return host_; }
    // nullopt means the scheme's default port (the parser drops default ports).
    std::optional<std::uint16_t> port() const { return port_; }
    // "null" for an opaque origin, else scheme://host[:port].
    std::string serialize() const;

    friend bool operator==(const Origin& a, const Origin& b);

private:
    Origin() = default;

    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::uint64_t opaque_id_ = 0;  // 0 for a tuple origin
};

// The origin a web engine reports in parts, as WebKit's security origin of a
// frame does: its scheme, its host (an IPv6 address with its brackets or
// without) and its port, 0 for the scheme's default. Read as the address
// scheme://host[:port]/ would be, so that it compares with the origins of
// addresses; none for parts that make no tuple origin (no host, as for a
// sandboxed or data: frame, a port past 65535, a scheme without tuple
// origins) or that would not stay in their place in an address.
std::optional<Origin> origin_from_parts(std::string_view scheme, std::string_view host, std::uint32_t port);

class Url {
public:
    // nullopt when `input` is not a valid address (alone, or relative to `base`).
    // Input that is not well-formed UTF-8 is read with U+FFFD replacing each
    // ill-formed sequence, as a page's string would arrive.
    static std::optional<Url> parse(std::string_view input);
    static std::optional<Url> parse(std::string_view input, const Url& base);

    // The serialisation.
    const std::string& href() const { return href_; }
    // Lower case, without ':'; a view into href().
    std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
    // The URL API's getters: each is the empty string when the part is absent.
    std::string protocol() const;  // scheme + ':'
    std::string username() const;
    std::string password() const;
    std::string host() const;      // hostname[:port]
    std::string hostname() const;  // IPv6 in brackets
    std::string port() const;
    std::string pathname() const;
    std::string search() const;    // "?query", empty for an absent or empty query
    std::string hash() const;      // "#fragment", empty for an absent or empty fragment
    bool has_opaque_path() const { return opaque_path_; }

    // blob: addresses take the origin of the http(s) address they wrap; http,
    // https, ws, wss and ftp have a tuple origin; everything else gets a new
    // opaque origin on every call.
    Origin origin() const;

    // The URL API's host and hostname setters: `value` is parsed as the host
    // (and, for set_host, an optional port) of this address. A value that does
    // not parse leaves the address as it was, except that set_host keeps a new
    // host that parsed when the port after it does not. Addresses with an
    // opaque path are never changed.
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);

    // application/x-www-form-urlencoded: appends one name/value pair to the
    // query, the way appending to the address's search parameters does: the
    // existing pairs are decoded and the whole list is written out again.
    void append_query_pair(std::string_view name, std::string_view value);
    // The query's pairs, decoded; empty when there is no query.
    std::vector<std::pair<std::string, std::string>> query_pairs() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend struct detail::UrlAccess;
    Url() = default;

    std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
        return std::string_view(href_).substr(begin, end - begin);
    }

    // href_ = scheme ':' ['//' [username [':' password] '@'] host [':' port]]
    //         ['/.'] path ['?' query] ['#' fragment]
    // Each part is href_[begin, end); the flags tell an absent part from an
    // empty one.
    std::string href_;
    std::uint32_t scheme_end_ = 0;
    std::uint32_t username_begin_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t password_begin_ = 0;
    std::uint32_t password_end_ = 0;
    std::uint32_t host_begin_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_begin_ = 0;
    std::uint32_t path_end_ = 0;
    std::uint32_t query_end_ = 0;  // the query is href_[path_end_ + 1, query_end_)
    std::int32_t port_ = -1;       // -1: none
    bool has_host_ = false;
    bool has_query_ = false;
    bool has_fragment_ = false;  // the fragment is href_[query_end_ + 1, end)
    bool opaque_path_ = false;
};

// application/x-www-form-urlencoded parsing: '+' is a space, %XX is a byte,
// and the bytes are read as UTF-8 with replacement.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);
// application/x-www-form-urlencoded serialisation (UTF-8, space as '+').
std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace velvinor::url
