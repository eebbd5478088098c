#include "host/download_report.hpp"

namespace velvinor::shell {
namespace {

// Control characters (C0 and DEL) become spaces; UTF-8 stays as it is.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace

std::string reported_address(std::string_view address) {
    if (address.size() <= max_reported_address) return one_line(address);
    std::size_t cut = max_reported_address;
    // Back to the first byte of the character that would be cut.
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) --cut;
    return one_line(address.substr(0, cut)) + "…";
}

std::optional<std::string> download_report(DownloadEnd end, std::string_view address, std::string_view reason) {
    const std::string start = "Velvinor: download of " + reported_address(address);
    switch (end) {
        case DownloadEnd::finished: return start + " finished\n";
        case DownloadEnd::failed: return start + " failed: " + one_line(reason) + "\n";
        case DownloadEnd::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velvinor::shell
