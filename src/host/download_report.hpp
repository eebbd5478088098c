// The one line on standard error that tells how a download ended, the same
// from every backend. Inline, for backends that link none of the shell's
// code.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace velvinor::shell {

enum class DownloadEnd {
    // Written in full where the user chose.
    finished,
    // The engine gave up: the network, the disk, the server.
    failed,
    // The download rules, or the save dialog's queue, turned it away before
    // the user was asked.
    refused,
    // The user cancelled the save dialog (or the download before its end):
    // that is the user's own choice and is not reported.
    cancelled,
};

// At most this many bytes of a download's address go into a line; long
// data would fill the log.
inline constexpr std::size_t max_reported_address = 200;

namespace detail {

// Control characters (C0 and DEL) become spaces; UTF-8 stays as it is.
inline std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace detail

// `address` as a report shows it: at most max_reported_address bytes, cut
// at a character boundary and then marked with "…", every control
// character (a line break included) shown as a space, so the report stays
// one line.
inline std::string reported_address(std::string_view address) {
    if (address.size() <= max_reported_address) return detail::one_line(address);
    std::size_t cut = max_reported_address;
    // Back to the first byte of the character that would be cut.
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) --cut;
    return detail::one_line(address.substr(0, cut)) + "…";
}

// "Velvinor: download of <address> finished\n", "... failed: <reason>\n" or
// "... refused: <reason>\n" (the reason also kept to one line); none for a
// cancelled download.
inline std::optional<std::string> download_report(DownloadEnd end, std::string_view address,
                                                  std::string_view reason) {
    const std::string start = "Velvinor: download of " + reported_address(address);
    switch (end) {
        case DownloadEnd::finished: return start + " finished\n";
        case DownloadEnd::failed: return start + " failed: " + detail::one_line(reason) + "\n";
        case DownloadEnd::refused: return start + " refused: " + detail::one_line(reason) + "\n";
        case DownloadEnd::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

// Writes download_report's line, if there is one, to standard error.
inline void report_download(DownloadEnd end, std::string_view address, std::string_view reason) {
    if (auto line = download_report(end, address, reason)) std::fputs(line->c_str(), stderr);
}

}  // namespace velvinor::shell
