#include "url/url.hpp"

#include <limits>

#include "url/url_record.hpp"

namespace velvinor::url {

namespace detail {

UrlParts UrlAccess::parts(const Url& url) {
    UrlParts parts;
    parts.scheme = url.scheme();
    parts.username = url.slice(url.username_begin_, url.username_end_);
    parts.password = url.slice(url.password_begin_, url.password_end_);
    parts.host = url.slice(url.host_begin_, url.host_end_);
    parts.has_host = url.has_host_;
    if (url.port_ >= 0) parts.port = static_cast<std::uint16_t>(url.port_);
    parts.path = url.slice(url.path_begin_, url.path_end_);
    parts.opaque_path = url.opaque_path_;
    if (url.has_query_) parts.query = url.slice(url.path_end_ + 1, url.query_end_);
    parts.has_query = url.has_query_;
    return parts;
}

UrlRecord UrlAccess::record(const Url& url) {
    const UrlParts parts = UrlAccess::parts(url);
    UrlRecord record;
    record.scheme.assign(parts.scheme);
    record.username.assign(parts.username);
    record.password.assign(parts.password);
    record.host.assign(parts.host);
    record.has_host = parts.has_host;
    record.port = parts.port;
    record.path.assign(parts.path);
    record.opaque_path = parts.opaque_path;
    record.query.assign(parts.query);
    record.has_query = parts.has_query;
    if (url.has_fragment_) {
        record.fragment.assign(std::string_view(url.href_).substr(url.query_end_ + 1));
        record.has_fragment = true;
    }
    return record;
}

std::optional<Url> UrlAccess::from_record(const UrlRecord& record) {
    const bool credentials = !record.username.empty() || !record.password.empty();
    const std::string port = record.port ? std::to_string(*record.port) : std::string();
    // A path starting with an empty segment and no host would read as a host
    // when parsed again; "/." in front keeps it a path.
    const bool dot_prefix = !record.has_host && !record.opaque_path && record.path.size() > 1 &&
                            record.path[0] == '/' && record.path[1] == '/';

    std::size_t size = record.scheme.size() + 1;
    if (record.has_host) {
        size += 2 + record.host.size();
        if (credentials) size += record.username.size() + 1 + record.password.size() + 1;
        if (record.port) size += 1 + port.size();
    }
    if (dot_prefix) size += 2;
    size += record.path.size();
    if (record.has_query) size += 1 + record.query.size();
    if (record.has_fragment) size += 1 + record.fragment.size();
    if (size >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

    Url url;
    std::string& href = url.href_;
    href.reserve(size);
    const auto here = [&href] { return static_cast<std::uint32_t>(href.size()); };

    href.append(record.scheme);
    url.scheme_end_ = here();
    href.push_back(':');
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = here();
    url.host_begin_ = url.host_end_ = here();
    if (record.has_host) {
        href.append("//");
        url.username_begin_ = here();
        if (credentials) {
            href.append(record.username);
            url.username_end_ = here();
            if (!record.password.empty()) {
                href.push_back(':');
                url.password_begin_ = here();
                href.append(record.password);
            } else {
                url.password_begin_ = here();
            }
            url.password_end_ = here();
            href.push_back('@');
        } else {
            url.username_end_ = url.password_begin_ = url.password_end_ = here();
        }
        url.host_begin_ = here();
        href.append(record.host);
        url.host_end_ = here();
        if (record.port) {
            href.push_back(':');
            href.append(port);
            url.port_ = *record.port;
        }
    }
    if (dot_prefix) href.append("/.");
    url.path_begin_ = here();
    href.append(record.path);
    url.path_end_ = url.query_end_ = here();
    if (record.has_query) {
        href.push_back('?');
        href.append(record.query);
        url.query_end_ = here();
    }
    if (record.has_fragment) {
        href.push_back('#');
        href.append(record.fragment);
    }
    url.has_host_ = record.has_host;
    url.has_query_ = record.has_query;
    url.has_fragment_ = record.has_fragment;
    url.opaque_path_ = record.opaque_path;
    return url;
}

}  // namespace detail

std::optional<Url> Url::parse(std::string_view input) {
    detail::UrlRecord record;
    if (!detail::parse_record(input, nullptr, record)) return std::nullopt;
    return detail::UrlAccess::from_record(record);
}

std::optional<Url> Url::parse(std::string_view input, const Url& base) {
    const detail::UrlParts base_parts = detail::UrlAccess::parts(base);
    detail::UrlRecord record;
    if (!detail::parse_record(input, &base_parts, record)) return std::nullopt;
    return detail::UrlAccess::from_record(record);
}

std::string Url::protocol() const {
    std::string out(scheme());
    out.push_back(':');
    return out;
}

std::string Url::username() const { return std::string(slice(username_begin_, username_end_)); }

std::string Url::password() const { return std::string(slice(password_begin_, password_end_)); }

std::string Url::host() const {
    std::string out(slice(host_begin_, host_end_));
    if (port_ >= 0) {
        out.push_back(':');
        out += std::to_string(port_);
    }
    return out;
}

std::string Url::hostname() const { return std::string(slice(host_begin_, host_end_)); }

std::string Url::port() const { return port_ >= 0 ? std::to_string(port_) : std::string(); }

std::string Url::pathname() const { return std::string(slice(path_begin_, path_end_)); }

std::string Url::search() const {
    if (!has_query_ || query_end_ == path_end_ + 1) return {};
    return std::string(slice(path_end_, query_end_));
}

std::string Url::hash() const {
    if (!has_fragment_ || query_end_ + 1 == href_.size()) return {};
    return href_.substr(query_end_);
}

void Url::set_host(std::string_view value) {
    if (opaque_path_) return;
    detail::UrlRecord record = detail::UrlAccess::record(*this);
    (void)detail::parse_record_override(value, record, detail::StateOverride::host);
    if (std::optional<Url> changed = detail::UrlAccess::from_record(record)) *this = std::move(*changed);
}

void Url::set_hostname(std::string_view value) {
    if (opaque_path_) return;
    detail::UrlRecord record = detail::UrlAccess::record(*this);
    (void)detail::parse_record_override(value, record, detail::StateOverride::hostname);
    if (std::optional<Url> changed = detail::UrlAccess::from_record(record)) *this = std::move(*changed);
}

Origin Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        // The origin of the address inside, when it is a web address.
        const std::optional<Url> inner = Url::parse(slice(path_begin_, path_end_));
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return Origin::opaque();
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        std::optional<std::uint16_t> port;
        if (port_ >= 0) port = static_cast<std::uint16_t>(port_);
        return Origin::tuple(std::string(s), hostname(), port);
    }
    return Origin::opaque();
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
    std::vector<std::pair<std::string, std::string>> pairs = query_pairs();
    pairs.emplace_back(std::string(name), std::string(value));
    detail::UrlRecord record = detail::UrlAccess::record(*this);
    record.query = serialize_form_urlencoded(pairs);
    record.has_query = true;
    if (std::optional<Url> changed = detail::UrlAccess::from_record(record)) *this = std::move(*changed);
}

std::vector<std::pair<std::string, std::string>> Url::query_pairs() const {
    if (!has_query_) return {};
    return parse_form_urlencoded(slice(path_end_ + 1, query_end_));
}

}  // namespace velvinor::url
