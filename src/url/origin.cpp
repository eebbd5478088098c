#include <atomic>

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

bool operator==(const Origin& a, const Origin& b) {
    if (a.is_opaque() || b.is_opaque()) return a.opaque_id_ == b.opaque_id_;
    return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
}

}  // namespace velvinor::url
