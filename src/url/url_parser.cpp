// The basic URL parser: one state machine over the bytes of the (UTF-8) input.
// Every decision is taken on ASCII characters, and every non-ASCII code point
// is percent-encoded wherever it lands, so working on bytes gives the same
// result as working on code points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url_record.hpp"

namespace velvinor::url::detail {
namespace {

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr int kEof = -1;

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

void shorten_path(UrlRecord& url) {
    std::string& path = url.path;
    if (url.scheme == "file" && path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
        return;
    }
    if (!path.empty()) path.resize(path.rfind('/'));
}

std::string_view first_segment(std::string_view path) {
    if (path.empty()) return {};
    path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

void copy_authority(const UrlParts& base, UrlRecord& url) {
    url.username.assign(base.username);
    url.password.assign(base.password);
    url.host.assign(base.host);
    url.has_host = base.has_host;
    url.port = base.port;
}

// Input as the parser reads it: ill-formed UTF-8 replaced (a page's strings
// never contain any), then, for a whole address, leading and trailing C0
// controls and spaces trimmed, then every tab and newline removed. Copies only
// when something has to change.
class PreparedInput {
public:
    PreparedInput(std::string_view raw, bool trim) {
        view_ = raw;
        if (!is_valid_utf8(view_)) {
            replaced_.reserve(view_.size() + 16);
            append_utf8_with_replacement(replaced_, view_);
            view_ = replaced_;
        }
        if (trim) {
            while (!view_.empty() && static_cast<unsigned char>(view_.front()) <= 0x20) view_.remove_prefix(1);
            while (!view_.empty() && static_cast<unsigned char>(view_.back()) <= 0x20) view_.remove_suffix(1);
        }
        if (view_.find_first_of("\t\n\r") != std::string_view::npos) {
            stripped_.reserve(view_.size());
            for (const char c : view_) {
                if (c != '\t' && c != '\n' && c != '\r') stripped_.push_back(c);
            }
            view_ = stripped_;
        }
    }
    PreparedInput(const PreparedInput&) = delete;
    PreparedInput& operator=(const PreparedInput&) = delete;

    std::string_view view() const { return view_; }

private:
    std::string replaced_;
    std::string stripped_;
    std::string_view view_;
};

class Parser {
public:
    Parser(std::string_view input, const UrlParts* base, UrlRecord& url, StateOverride state_override)
        : in_(input),
          n_(static_cast<std::ptrdiff_t>(input.size())),
          base_(base),
          url_(url),
          override_(state_override),
          special_(is_special_scheme(url.scheme)) {}

    bool run();

private:
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof;
    }
    std::string_view remaining_from(std::ptrdiff_t i) const {
        return i >= n_ ? std::string_view() : in_.substr(static_cast<std::size_t>(i));
    }
    // The parser's buffer is always a run of consecutive input bytes that ends
    // just before the pointer, so it is kept as a start index.
    std::string_view buffer() const {
        if (buffer_begin_ < 0) return {};
        return in_.substr(static_cast<std::size_t>(buffer_begin_),
                          static_cast<std::size_t>(p_ - buffer_begin_));
    }
    void extend_buffer() {
        if (buffer_begin_ < 0) buffer_begin_ = p_;
    }
    void clear_buffer() { buffer_begin_ = -1; }

    void set_scheme(std::string_view scheme) {
        url_.scheme.assign(scheme);
        special_ = is_special_scheme(url_.scheme);
    }
    void start_query() {
        url_.query.clear();
        url_.has_query = true;
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment.clear();
        url_.has_fragment = true;
        state_ = State::fragment;
    }
    void open_segment() {
        if (segment_begin_ == std::string::npos) {
            segment_begin_ = url_.path.size();
            url_.path.push_back('/');
        }
    }
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    bool ends_authority(int c) const { return c == kEof || c == '?' || c == '#' || is_slash(c); }
    // Index of the first byte at or after the pointer that is one of `stops`
    // (and a backslash too when `with_backslash`), or the input's end.
    std::ptrdiff_t find_stop(std::string_view stops, bool with_backslash) const {
        for (std::ptrdiff_t i = p_; i < n_; ++i) {
            const char c = in_[static_cast<std::size_t>(i)];
            if (stops.find(c) != std::string_view::npos || (with_backslash && c == '\\')) return i;
        }
        return n_;
    }
    // Encodes input bytes from the pointer up to `end` into `out` and leaves the
    // pointer on the last of them.
    void encode_run(std::string& out, std::ptrdiff_t end, EncodeSet set) {
        percent_encode_append(out, in_.substr(static_cast<std::size_t>(p_), static_cast<std::size_t>(end - p_)), set);
        p_ = end - 1;
    }
    void append_userinfo(std::string_view bytes);
    void finish_path_segment(int c);

    std::string_view in_;
    std::ptrdiff_t n_;
    const UrlParts* base_;
    UrlRecord& url_;
    StateOverride override_;
    bool special_;

    State state_ = State::scheme_start;
    std::ptrdiff_t p_ = 0;
    std::ptrdiff_t buffer_begin_ = -1;
    std::size_t segment_begin_ = std::string::npos;  // where the open path segment's '/' is
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

void Parser::append_userinfo(std::string_view bytes) {
    if (!password_token_seen_) {
        const std::size_t colon = bytes.find(':');
        if (colon == std::string_view::npos) {
            percent_encode_append(url_.username, bytes, EncodeSet::userinfo);
            return;
        }
        percent_encode_append(url_.username, bytes.substr(0, colon), EncodeSet::userinfo);
        password_token_seen_ = true;
        bytes.remove_prefix(colon + 1);
    }
    percent_encode_append(url_.password, bytes, EncodeSet::userinfo);
}

// The end of a path segment: resolves "." and "..", normalises a leading drive
// letter of a file: path. `c` is the code point that ended the segment.
void Parser::finish_path_segment(int c) {
    open_segment();
    const std::size_t begin = segment_begin_;
    segment_begin_ = std::string::npos;
    const std::string_view segment = std::string_view(url_.path).substr(begin + 1);
    if (is_double_dot_segment(segment)) {
        url_.path.resize(begin);
        shorten_path(url_);
        if (!is_slash(c)) url_.path.push_back('/');
    } else if (is_single_dot_segment(segment)) {
        url_.path.resize(begin);
        if (!is_slash(c)) url_.path.push_back('/');
    } else if (url_.scheme == "file" && begin == 0 && is_windows_drive_letter(segment)) {
        url_.path[begin + 2] = ':';
    }
}

bool Parser::run() {
    const bool overriding = override_ != StateOverride::none;
    if (override_ == StateOverride::host) state_ = State::host;
    if (override_ == StateOverride::hostname) state_ = State::hostname;

    for (;; ++p_) {
        const int c = at(p_);
        switch (state_) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    extend_buffer();
                    state_ = State::scheme;
                } else if (!overriding) {
                    state_ = State::no_scheme;
                    --p_;
                } else {
                    return false;
                }
                break;

            case State::scheme:
                if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                    extend_buffer();
                } else if (c == ':') {
                    url_.scheme.assign(buffer());
                    for (char& ch : url_.scheme) ch = ascii_lower(ch);
                    special_ = is_special_scheme(url_.scheme);
                    clear_buffer();
                    if (url_.scheme == "file") {
                        state_ = State::file;
                    } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
                        state_ = State::special_relative_or_authority;
                    } else if (special_) {
                        state_ = State::special_authority_slashes;
                    } else if (at(p_ + 1) == '/') {
                        state_ = State::path_or_authority;
                        ++p_;
                    } else {
                        url_.path.clear();
                        url_.opaque_path = true;
                        state_ = State::opaque_path;
                    }
                } else if (!overriding) {
                    // Not a scheme after all: read the input again as relative.
                    clear_buffer();
                    state_ = State::no_scheme;
                    p_ = -1;
                } else {
                    return false;
                }
                break;

            case State::no_scheme:
                if (base_ == nullptr || (base_->opaque_path && c != '#')) return false;
                if (base_->opaque_path) {
                    set_scheme(base_->scheme);
                    url_.path.assign(base_->path);
                    url_.opaque_path = true;
                    url_.query.assign(base_->query);
                    url_.has_query = base_->has_query;
                    start_fragment();
                } else if (base_->scheme != "file") {
                    state_ = State::relative;
                    --p_;
                } else {
                    state_ = State::file;
                    --p_;
                }
                break;

            case State::special_relative_or_authority:
                if (c == '/' && at(p_ + 1) == '/') {
                    state_ = State::special_authority_ignore_slashes;
                    ++p_;
                } else {
                    state_ = State::relative;
                    --p_;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state_ = State::authority;
                } else {
                    state_ = State::path;
                    --p_;
                }
                break;

            case State::relative:
                set_scheme(base_->scheme);
                if (is_slash(c)) {
                    state_ = State::relative_slash;
                } else {
                    copy_authority(*base_, url_);
                    url_.path.assign(base_->path);
                    url_.query.assign(base_->query);
                    url_.has_query = base_->has_query;
                    if (c == '?') {
                        start_query();
                    } else if (c == '#') {
                        start_fragment();
                    } else if (c != kEof) {
                        url_.query.clear();
                        url_.has_query = false;
                        shorten_path(url_);
                        state_ = State::path;
                        --p_;
                    }
                }
                break;

            case State::relative_slash:
                if (special_ && (c == '/' || c == '\\')) {
                    state_ = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state_ = State::authority;
                } else {
                    copy_authority(*base_, url_);
                    state_ = State::path;
                    --p_;
                }
                break;

            case State::special_authority_slashes:
                state_ = State::special_authority_ignore_slashes;
                if (c == '/' && at(p_ + 1) == '/') {
                    ++p_;
                } else {
                    --p_;
                }
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state_ = State::authority;
                    --p_;
                }
                break;

            case State::authority:
                if (c == '@') {
                    if (at_sign_seen_) {
                        // The earlier '@' was part of the credentials.
                        (password_token_seen_ ? url_.password : url_.username).append("%40");
                    }
                    at_sign_seen_ = true;
                    append_userinfo(buffer());
                    clear_buffer();
                } else if (ends_authority(c)) {
                    if (at_sign_seen_ && buffer_begin_ < 0) return false;
                    // Read the part after the credentials again, as the host.
                    p_ = (buffer_begin_ < 0 ? p_ : buffer_begin_) - 1;
                    clear_buffer();
                    state_ = State::host;
                } else {
                    extend_buffer();
                }
                break;

            case State::host:
            case State::hostname:
                if (overriding && url_.scheme == "file") {
                    --p_;
                    state_ = State::file_host;
                } else if (c == ':' && !inside_brackets_) {
                    if (buffer_begin_ < 0) return false;
                    if (override_ == StateOverride::hostname) return false;
                    std::string host;
                    if (!parse_host(buffer(), !special_, host)) return false;
                    url_.host = std::move(host);
                    url_.has_host = true;
                    clear_buffer();
                    state_ = State::port;
                } else if (ends_authority(c)) {
                    const bool empty = buffer_begin_ < 0;
                    if (special_ && empty) return false;
                    if (overriding && empty &&
                        (!url_.username.empty() || !url_.password.empty() || url_.port)) {
                        return true;
                    }
                    std::string host;
                    if (!parse_host(buffer(), !special_, host)) return false;
                    url_.host = std::move(host);
                    url_.has_host = true;
                    clear_buffer();
                    if (overriding) return true;
                    state_ = State::path_start;
                    --p_;
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    extend_buffer();
                }
                break;

            case State::port:
                if (is_ascii_digit(c)) {
                    extend_buffer();
                } else if (ends_authority(c) || overriding) {
                    if (buffer_begin_ >= 0) {
                        std::uint32_t port = 0;
                        for (const char digit : buffer()) {
                            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                            if (port > 0xFFFF) return false;
                        }
                        const auto value = static_cast<std::uint16_t>(port);
                        if (default_port(url_.scheme) == value) {
                            url_.port.reset();
                        } else {
                            url_.port = value;
                        }
                        clear_buffer();
                        if (overriding) return true;
                    }
                    if (overriding) return false;
                    state_ = State::path_start;
                    --p_;
                } else {
                    return false;
                }
                break;

            case State::file:
                set_scheme("file");
                url_.host.clear();
                url_.has_host = true;
                if (c == '/' || c == '\\') {
                    state_ = State::file_slash;
                } else if (base_ != nullptr && base_->scheme == "file") {
                    url_.host.assign(base_->host);
                    url_.has_host = base_->has_host;
                    url_.path.assign(base_->path);
                    url_.query.assign(base_->query);
                    url_.has_query = base_->has_query;
                    if (c == '?') {
                        start_query();
                    } else if (c == '#') {
                        start_fragment();
                    } else if (c != kEof) {
                        url_.query.clear();
                        url_.has_query = false;
                        if (!starts_with_windows_drive_letter(remaining_from(p_))) {
                            shorten_path(url_);
                        } else {
                            url_.path.clear();
                        }
                        state_ = State::path;
                        --p_;
                    }
                } else {
                    state_ = State::path;
                    --p_;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state_ = State::file_host;
                } else {
                    if (base_ != nullptr && base_->scheme == "file") {
                        url_.host.assign(base_->host);
                        url_.has_host = base_->has_host;
                        const std::string_view base_drive = first_segment(base_->path);
                        if (!starts_with_windows_drive_letter(remaining_from(p_)) &&
                            is_normalized_windows_drive_letter(base_drive)) {
                            url_.path.push_back('/');
                            url_.path.append(base_drive);
                        }
                    }
                    state_ = State::path;
                    --p_;
                }
                break;

            case State::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    const std::string_view host_buffer = buffer();
                    --p_;
                    if (!overriding && is_windows_drive_letter(host_buffer)) {
                        // "file://C:/x" names a drive, not a host: the letter
                        // becomes the first path segment.
                        open_segment();
                        url_.path.append(host_buffer);
                        clear_buffer();
                        state_ = State::path;
                    } else if (host_buffer.empty()) {
                        url_.host.clear();
                        url_.has_host = true;
                        if (overriding) return true;
                        state_ = State::path_start;
                    } else {
                        std::string host;
                        if (!parse_host(host_buffer, false, host)) return false;
                        if (host == "localhost") host.clear();
                        url_.host = std::move(host);
                        url_.has_host = true;
                        if (overriding) return true;
                        clear_buffer();
                        state_ = State::path_start;
                    }
                } else {
                    extend_buffer();
                }
                break;

            case State::path_start:
                if (special_) {
                    state_ = State::path;
                    if (c != '/' && c != '\\') --p_;
                } else if (!overriding && c == '?') {
                    start_query();
                } else if (!overriding && c == '#') {
                    start_fragment();
                } else if (c != kEof) {
                    state_ = State::path;
                    if (c != '/') --p_;
                } else if (overriding && !url_.has_host) {
                    url_.path.push_back('/');
                }
                break;

            case State::path:
                if (c == kEof || is_slash(c) || (!overriding && (c == '?' || c == '#'))) {
                    finish_path_segment(c);
                    if (c == '?') start_query();
                    if (c == '#') start_fragment();
                } else {
                    open_segment();
                    encode_run(url_.path, find_stop(overriding ? "/" : "/?#", special_), EncodeSet::path);
                }
                break;

            case State::opaque_path:
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c == ' ') {
                    // A space just before the query or fragment is encoded so
                    // that the path does not end in a space that would be lost
                    // when the query or fragment goes away.
                    const int next = at(p_ + 1);
                    url_.path.append(next == '?' || next == '#' ? "%20" : " ");
                } else if (c != kEof) {
                    encode_run(url_.path, find_stop("?# ", false), EncodeSet::c0_control);
                }
                break;

            case State::query:
                if (c == '#' && !overriding) {
                    start_fragment();
                } else if (c != kEof) {
                    encode_run(url_.query, overriding ? n_ : find_stop("#", false),
                               special_ ? EncodeSet::special_query : EncodeSet::query);
                }
                break;

            case State::fragment:
                if (c != kEof) encode_run(url_.fragment, n_, EncodeSet::fragment);
                break;
        }
        if (p_ >= n_) break;
    }
    return true;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool parse_record(std::string_view input, const UrlParts* base, UrlRecord& url) {
    const PreparedInput prepared(input, true);
    return Parser(prepared.view(), base, url, StateOverride::none).run();
}

bool parse_record_override(std::string_view input, UrlRecord& url, StateOverride state_override) {
    const PreparedInput prepared(input, false);
    return Parser(prepared.view(), nullptr, url, state_override).run();
}

}  // namespace velvinor::url::detail
