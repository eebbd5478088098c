#include "host/download_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor::shell {
namespace {

TEST(DownloadReport, OneLinePerEndAndNoneWhenTheUserCancelled) {
    EXPECT_EQ(download_report(DownloadEnd::finished, "https://app.example/report.pdf", ""),
              "Velvinor: download of https://app.example/report.pdf finished\n");
    EXPECT_EQ(download_report(DownloadEnd::failed, "https://app.example/report.pdf", "The network connection was lost."),
              "Velvinor: download of https://app.example/report.pdf failed: The network connection was lost.\n");
    EXPECT_EQ(download_report(DownloadEnd::refused, "data:text/plain,x", "its address shows no origin"),
              "Velvinor: download of data:text/plain,x refused: its address shows no origin\n");
    EXPECT_EQ(download_report(DownloadEnd::cancelled, "https://app.example/report.pdf", "cancelled"), std::nullopt);
    // A reason or an address with line breaks stays one line.
    EXPECT_EQ(download_report(DownloadEnd::failed, "blob:https://app.example/\n1", "disk\nfull\r"),
              "Velvinor: download of blob:https://app.example/ 1 failed: disk full \n");
}

TEST(DownloadReport, LongAddressesAreCutAtACharacterBoundary) {
    const std::string at_limit(max_reported_address, 'a');
    EXPECT_EQ(reported_address(at_limit), at_limit) << "an address of the limit is whole";
    EXPECT_EQ(reported_address(at_limit + "b"), at_limit + "…");

    // "я" is two bytes; the limit falls between them, so the cut moves back
    // before it rather than leave half a character.
    const std::string before_two_byte(max_reported_address - 1, 'a');
    EXPECT_EQ(reported_address(before_two_byte + "яz"), before_two_byte + "…");
    // A four-byte character across the limit goes whole too.
    const std::string before_four_byte(max_reported_address - 2, 'a');
    EXPECT_EQ(reported_address(before_four_byte + "\xF0\x9F\x93\x8E" "z"), before_four_byte + "…");
}

}  // namespace
}  // namespace velvinor::shell
