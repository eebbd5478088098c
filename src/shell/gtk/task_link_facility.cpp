#include "shell/gtk/task_link_facility.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace velvinor::gtk {
namespace {

// `text` is well-formed UTF-8 without NUL.
void append_escaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        if (text.front() == '\0') {
            out += "\\u0000";
            text.remove_prefix(1);
            continue;
        }
        // GLib counts NUL as ill-formed, so each run stops before one.
        const std::size_t run = std::min(text.find('\0'), text.size());
        const gchar* end = nullptr;
        g_utf8_validate_len(text.data(), run, &end);
        const auto valid = static_cast<std::size_t>(end - text.data());
        append_escaped(out, text.substr(0, valid));
        text.remove_prefix(valid);
        if (valid < run) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the ill-formed byte
            text.remove_prefix(1);
        }
    }
    out += '"';
}

}  // namespace

std::string json_string_array(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out += ',';
        append_json_string(out, texts[i]);
    }
    out += ']';
    return out;
}

void GioTaskLinkFacility::subscribe(std::function<void(const std::string& payload)> listener) {
    if (listener) listeners_.push_back(std::move(listener));
}

Result<std::optional<std::vector<url::Url>>> GioTaskLinkFacility::current_links() {
    if (!registered_) return Error{"the task-link facility was not registered"};
    if (start_links_.empty()) return std::optional<std::vector<url::Url>>{};
    return std::optional<std::vector<url::Url>>(start_links_);
}

void GioTaskLinkFacility::set_start_arguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (auto link = url::Url::parse(argument)) start_links_.push_back(std::move(*link));
    }
}

void GioTaskLinkFacility::deliver(const std::vector<std::string>& uris) {
    if (uris.empty()) return;
    if (listeners_.empty()) {
        set_start_arguments(uris);
        return;
    }
    const std::string payload = json_string_array(uris);
    // A listener may subscribe another one; the copy keeps the loop valid.
    auto listeners = listeners_;
    for (const auto& listener : listeners) listener(payload);
}

}  // namespace velvinor::gtk
