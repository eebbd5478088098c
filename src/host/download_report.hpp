// The one line on standard error that tells how a download ended, the same
// from every backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velvinor::shell {

enum class DownloadEnd {
    // Written in full where the user chose.
    finished,
    // The engine gave up: the network, the disk, the server.
    failed,
    // The user cancelled the save dialog (or the download before its end):
    // that is the user's own choice and is not reported.
    cancelled,
};

// At most this many bytes of a download's address go into a line; long
// data would fill the log.
inline constexpr std::size_t max_reported_address = 200;

// `address` as a report shows it: at most max_reported_address bytes, cut
// at a character boundary and then marked with "…", every control
// character (a line break included) shown as a space, so the report stays
// one line.
std::string reported_address(std::string_view address);

// "Velvinor: download of <address> finished\n" or "Velvinor: download of
// <address> failed: <reason>\n" (the reason also kept to one line); none for
// a cancelled download.
std::optional<std::string> download_report(DownloadEnd end, std::string_view address, std::string_view reason);

}  // namespace velvinor::shell
