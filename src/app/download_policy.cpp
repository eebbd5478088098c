#include "app/download_policy.hpp"

#include <cstddef>
#include <cstdint>

namespace velvinor {
namespace {

// The longest file name the usual Linux and macOS file systems take, in
// bytes.
constexpr std::size_t max_name_bytes = 255;
// An extension longer than this is not kept apart when a name is cut.
constexpr std::size_t max_kept_extension_bytes = 32;

// Characters that no file name offered to the user should carry: C0 and C1
// controls, and the marks that change the direction of text, with which a
// name can show its extension somewhere other than where it is
// ("invoice\u202Efdp.desktop").
bool is_unwanted(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    return c >= 0x2066 && c <= 0x2069;
}

// Reads one UTF-8 sequence at `at`; none for a sequence that is invalid
// (overlong, a surrogate, beyond U+10FFFF, cut short), which then counts as
// one byte.
std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + extra >= text.size()) return std::nullopt;
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    length = extra + 1;
    return value;
}

// `text` without invalid UTF-8 and unwanted characters.
std::string clean(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        std::optional<char32_t> c = decode(text, at, length);
        if (c && !is_unwanted(*c)) kept.append(text.substr(at, length));
        at += length;
    }
    return kept;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first `limit` bytes of valid UTF-8 `text`, not cutting a character.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

Status check_download(const DownloadStart& start, const url::Origin& app_origin) {
    if (start.frame == DownloadFrame::frame) return Error{"a frame of the page started it"};
    if (start.frame == DownloadFrame::unknown) return Error{"nothing tells whether the page or one of its frames started it"};
    if (!start.address) return Error{"its address does not parse"};
    const url::Origin origin = start.address->origin();
    if (origin.is_opaque()) {
        return Error{"its address (" + std::string(start.address->scheme()) + ":) does not show which page started it"};
    }
    if (!(origin == app_origin)) return Error{"it comes from " + origin.serialize() + ", not from the app"};
    return {};
}

DialogTurn save_dialog_turn(const SaveDialogQueue& queue) {
    using Kind = DialogTurn::Kind;
    if (!queue.asking && queue.waiting == 0) return {Kind::ask, std::nullopt};
    if (queue.waiting < max_downloads_waiting_for_the_dialog) return {Kind::wait, std::nullopt};
    if (queue.refusal_told) return {Kind::refuse, std::nullopt};
    return {Kind::refuse, Error{std::to_string(queue.waiting) +
                                " downloads wait for the save dialog already (more are refused without a "
                                "line until the user answers it)"}};
}

shell::DownloadFailure download_failure_of(const shell::DownloadFailureFacts& facts) {
    using Failure = shell::DownloadFailure;
    using Engine = shell::DownloadFailureFacts::Engine;
    if (!facts.folder_writable) return Failure::not_writable;
    if (facts.free_bytes) {
        const std::uint64_t room = *facts.free_bytes;
        if (room == 0 || (facts.expected_bytes && *facts.expected_bytes > room) || facts.received_bytes >= room) {
            return Failure::disk_full;
        }
    }
    if (facts.engine == Engine::network) return Failure::connection_lost;
    return Failure::other;
}

std::string suggested_download_name(std::string_view suggested) {
    std::string name = clean(suggested);
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    // A leading dot hides the file, and ".." is no name at all.
    std::size_t begin = 0;
    while (begin < name.size() && (name[begin] == '.' || is_blank(name[begin]))) ++begin;
    std::size_t end = name.size();
    while (end > begin && is_blank(name[end - 1])) --end;
    name = name.substr(begin, end - begin);
    if (name.empty()) return "download";
    if (name.size() > max_name_bytes) {
        const std::size_t dot = name.rfind('.');
        const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
        if (extension > 0 && extension <= max_kept_extension_bytes) {
            name = std::string(cut(name.substr(0, dot), max_name_bytes - extension)) + name.substr(dot);
        } else {
            name = std::string(cut(name, max_name_bytes));
        }
    }
    return name;
}

}  // namespace velvinor
