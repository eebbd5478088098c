#include "app/download_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor::shell {
namespace {

TEST(CheckDownload, AsksOnlyForTheAppsOwnDownloads) {
    struct Case {
        const char* address;  // nullptr: the engine's text did not parse
        DownloadFrame frame;
        bool asks;
    };
    const Case cases[] = {
        // The app's page, by a response it cannot show or by a link's
        // download attribute, and a file the page made itself.
        {"https://app.example:8443/export?format=csv", DownloadFrame::top, true},
        {"https://app.example:8443/report.pdf", DownloadFrame::top, true},
        {"blob:https://app.example:8443/2f0c6a3e-1a8b-4d0f-9e57-3b1f0c9d2a11", DownloadFrame::top, true},
        // Any frame's, even one of the app's own address, and one that may
        // be a frame's: a frame of the app's origin makes the same addresses.
        {"https://app.example:8443/report.pdf", DownloadFrame::frame, false},
        {"https://app.example:8443/report.pdf", DownloadFrame::unknown, false},
        {"blob:https://app.example:8443/2f0c6a3e-1a8b-4d0f-9e57-3b1f0c9d2a11", DownloadFrame::unknown, false},
        {"https://other.example/evil.desktop", DownloadFrame::frame, false},
        // Another origin: host, port or scheme differ, or a blob: of it.
        {"https://other.example/evil.desktop", DownloadFrame::top, false},
        {"https://app.example/report.pdf", DownloadFrame::top, false},
        {"http://app.example:8443/report.pdf", DownloadFrame::top, false},
        {"blob:https://other.example/2f0c6a3e-1a8b-4d0f-9e57-3b1f0c9d2a11", DownloadFrame::top, false},
        // Addresses that name no page, whoever started them.
        {"data:text/plain,hello", DownloadFrame::top, false},
        {"data:application/x-desktop,evil", DownloadFrame::top, false},
        {"about:blank", DownloadFrame::top, false},
        {nullptr, DownloadFrame::top, false},
    };
    const url::Origin app = url::Url::parse("https://app.example:8443/").value().origin();
    for (const Case& c : cases) {
        DownloadStart start{c.address ? url::Url::parse(c.address) : std::nullopt, c.frame};
        if (c.address) {
            ASSERT_TRUE(start.address) << c.address;
        }
        Status checked = check_download(start, app);
        EXPECT_EQ(checked.ok(), c.asks) << (c.address ? c.address : "(none)") << " frame "
                                        << static_cast<int>(c.frame);
        if (!checked) {
            EXPECT_FALSE(checked.error().text.empty());
        }
    }
}

TEST(CheckDownload, SaysWhyItRefuses) {
    const url::Origin app = url::Url::parse("https://app.example/").value().origin();
    EXPECT_EQ(check_download({url::Url::parse("https://app.example/a"), DownloadFrame::frame}, app).error().text,
              "a frame of the page started it");
    EXPECT_EQ(check_download({url::Url::parse("https://app.example/a"), DownloadFrame::unknown}, app).error().text,
              "nothing tells whether the page or one of its frames started it");
    EXPECT_EQ(check_download({url::Url::parse("https://other.example:444/a"), DownloadFrame::top}, app).error().text,
              "it comes from https://other.example:444, not from the app");
    EXPECT_EQ(check_download({url::Url::parse("data:,x"), DownloadFrame::top}, app).error().text,
              "its address (data:) does not show which page started it");
}

TEST(SaveDialogTurn, OneDialogAndAFewWaitingTheRestRefusedWithOneLineABurst) {
    using Kind = DialogTurn::Kind;
    struct Case {
        SaveDialogQueue queue;
        Kind kind;
        bool told;
    };
    const Case cases[] = {
        {{false, 0, false}, Kind::ask, false},
        {{true, 0, false}, Kind::wait, false},
        {{true, 2, false}, Kind::wait, false},
        // Between two questions (the dialog has just closed) the queue still
        // counts: its first one is asked next.
        {{false, 1, false}, Kind::wait, false},
        {{true, 3, false}, Kind::refuse, true},
        {{true, 3, true}, Kind::refuse, false},
        {{false, 3, false}, Kind::refuse, true},
        {{true, 40, true}, Kind::refuse, false},
    };
    for (const Case& c : cases) {
        const DialogTurn turn = save_dialog_turn(c.queue);
        const std::string what = "asking " + std::to_string(c.queue.asking) + " waiting " +
                                 std::to_string(c.queue.waiting) + " told " + std::to_string(c.queue.refusal_told);
        EXPECT_EQ(turn.kind, c.kind) << what;
        EXPECT_EQ(turn.report.has_value(), c.told) << what;
    }
    EXPECT_EQ(save_dialog_turn({true, 3, false}).report->text,
              "3 downloads wait for the save dialog already (more are refused without a line until the user "
              "answers it)");
}

TEST(DownloadFailureOf, TellsAFullDiskEvenWhenTheEngineSaysLittle) {
    using Engine = DownloadFailureFacts::Engine;
    struct Case {
        const char* what;
        DownloadFailureFacts facts;
        DownloadFailure why;
    };
    const std::uint64_t mib = 1 << 20;
    const Case cases[] = {
        {"a write that failed, 4 MiB announced, 64 KiB free", {Engine::destination, true, 64 << 10, 4 * mib, 40 << 10},
         DownloadFailure::disk_full},
        // A blob's failed write comes as a cancelled transfer.
        {"a cancelled transfer that cannot fit", {Engine::network, true, 64 << 10, 4 * mib, 0},
         DownloadFailure::disk_full},
        {"no length announced, more arrived than fits", {Engine::destination, true, 64 << 10, std::nullopt, mib},
         DownloadFailure::disk_full},
        {"no room at all", {Engine::other, true, 0, std::nullopt, 0}, DownloadFailure::disk_full},
        {"a folder made read-only", {Engine::destination, false, 10 * mib, mib, 0}, DownloadFailure::not_writable},
        {"a read-only folder on a full disk", {Engine::destination, false, 0, mib, 0},
         DownloadFailure::not_writable},
        {"the server went away, room enough", {Engine::network, true, 10 * mib, 4 * mib, mib},
         DownloadFailure::connection_lost},
        {"the server went away, room unknown", {Engine::network, true, std::nullopt, std::nullopt, mib},
         DownloadFailure::connection_lost},
        {"a write that failed with room enough", {Engine::destination, true, 10 * mib, mib, 0},
         DownloadFailure::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_failure_of(c.facts), c.why) << c.what;
    }
}

TEST(SuggestedDownloadName, KeepsOnlyAPlainNameOfTheLastComponent) {
    struct Case {
        std::string suggested;
        std::string offered;
    };
    const std::string long_stem(300, 'a');
    const std::string cyrillic_stem = [] {
        std::string text;
        for (int i = 0; i < 200; ++i) text += "\xD0\xB6";  // "ж", two bytes
        return text;
    }();
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"Отчёт за март.xlsx", "Отчёт за март.xlsx"},
        // Path components, either slash.
        {"../../.config/autostart/evil.desktop", "evil.desktop"},
        {"..\\..\\evil.desktop", "evil.desktop"},
        {"/etc/passwd", "passwd"},
        {"dir/", "download"},
        // Hidden names and what is only dots or blanks.
        {".bashrc", "bashrc"},
        {"..evil.desktop", "evil.desktop"},
        {". .profile", "profile"},
        {"  spaced.txt  ", "spaced.txt"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"   ", "download"},
        // Controls, a control that would have hidden a dot, direction marks.
        {"a\nb\tc\x7f.txt", "abc.txt"},
        {".\x01.desktop", "desktop"},
        {"\xC2\x85line.txt", "line.txt"},
        {"invoice\xE2\x80\xAE" "fdp.desktop", "invoicefdp.desktop"},
        {"\xE2\x81\xA6x\xE2\x81\xA9.sh", "x.sh"},
        // Invalid UTF-8: a stray continuation, a cut sequence, an overlong
        // slash, a surrogate.
        {"a\x80" "b.txt", "ab.txt"},
        {"name\xD0", "name"},
        {"x\xC0\xAF..\xC0\xAFy.txt", "x..y.txt"},
        {"\xED\xA0\x80z.txt", "z.txt"},
        // Too long: cut to 255 bytes, the extension kept, no character cut.
        {long_stem + ".desktop", std::string(247, 'a') + ".desktop"},
        {long_stem, std::string(255, 'a')},
        {cyrillic_stem + ".txt", cyrillic_stem.substr(0, 250) + ".txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggested_download_name(c.suggested), c.offered) << c.suggested;
    }
}

}  // namespace
}  // namespace velvinor::shell
