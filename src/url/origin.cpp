#include <atomic>
#include <string_view>

#include "url/url.hpp"

namespace velvinor::url {

Origin Origin::opaque() {
    // Only identity matters for an opaque origin; a process-wide counter
    // gives every new one an identity no other origin has.
    static std::atomic<std::uint64_t> next_id{1};
    Origin origin;
    origin.opaque_id_ = next_id.fetch_add(1, std::memory_order_relaxed);
    return origin;
}

Origin Origin::tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
    Origin origin;
    origin.scheme_ = std::move(scheme);
    origin.host_ = std::move(host);
    origin.port_ = port;
    return origin;
}

std::string Origin::serialize() const {
    if (is_opaque()) return "null";
    std::string out;
    out.reserve(scheme_.size() + 3 + host_.size() + 6);
    out.append(scheme_).append("://").append(host_);
    if (port_) {
        out.push_back(':');
        out.append(std::to_string(*port_));
    }
    return out;
}

std::optional<Origin> origin_from_parts(std::string_view scheme, std::string_view host, std::uint32_t port) {
    if (scheme.empty() || host.empty() || port > 65535) return std::nullopt;
    for (const char c : scheme) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // A host that ends early, or starts the path, the query, the fragment
    // or the user's part, would make another address than these parts.
    if (host.find_first_of("/\\?#@ ") != std::string_view::npos) return std::nullopt;
    for (const char c : host) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    const bool bracketed = host.front() == '[';
    const bool bare_ipv6 = !bracketed && host.find(':') != std::string_view::npos;
    std::string address(scheme);
    address.append("://");
    if (bare_ipv6) address.push_back('[');
    address.append(host);
    if (bare_ipv6) address.push_back(']');
    if (port != 0) address.append(":").append(std::to_string(port));
    address.push_back('/');
    const std::optional<Url> parsed = Url::parse(address);
    if (!parsed) return std::nullopt;
    Origin origin = parsed->origin();
    if (origin.is_opaque()) return std::nullopt;
    return origin;
}

bool operator==(const Origin& a, const Origin& b) {
    if (a.is_opaque() || b.is_opaque()) return a.opaque_id_ == b.opaque_id_;
    return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
}

}  // namespace velvinor::url
