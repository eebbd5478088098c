#include "app/download_notice_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/main_window.hpp"
#include "build_settings/web_app.hpp"
#include "test_shell.hpp"

namespace velvinor {
namespace {

TEST(DownloadStartFolder, TheDownloadFolderWhenItIsThereElseHome) {
    struct Case {
        std::optional<std::string> downloads;
        bool exists;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {"/home/anna/Загрузки", true, "/home/anna/Загрузки", "named and there"},
        {"/home/anna", true, "/home/anna", "the user pointed it at home"},
        {std::nullopt, false, "/home/anna", "not named"},
        {"/home/anna/Загрузки", false, "/home/anna", "named but removed"},
        {"", true, "/home/anna", "named empty"},
        {"Downloads", true, "/home/anna", "a relative name"},
    };
    for (const Case& c : cases) {
        const shell::DownloadFolders found{c.downloads, c.exists, "/home/anna"};
        EXPECT_EQ(download_start_folder(found), c.expected) << c.why;
    }
}

TEST(DownloadFinishedNotice, NamesTheFileAndOffersItsFolder) {
    const auto notice = download_finished_notice("отчёт.pdf");
    EXPECT_EQ(notice.text, "Файл «отчёт.pdf» сохранён.");
    EXPECT_EQ(notice.show_in_folder, "Показать в папке");
    EXPECT_EQ(download_finished_notice("").text, "Файл сохранён.");
}

TEST(DownloadNotices, TheMainWindowsFolderButtonOpensOnlyFolders) {
    testing::TestApp app(testing::test_context());
    const shell::WindowSettings settings = main_window_settings(app, web_app_base_url());
    ASSERT_TRUE(settings.download_folder && settings.download_finished_text && settings.open_folder);
    EXPECT_EQ(settings.download_folder({"/home/anna/Загрузки", true, "/home/anna"}), "/home/anna/Загрузки");
    EXPECT_EQ(settings.download_finished_text("a.csv").text, "Файл «a.csv» сохранён.");

    EXPECT_TRUE(settings.open_folder("file:///home/anna/%D0%97").ok());
    for (const char* other : {"https://example.org/", "file://host/share", "velvinor://task/1", "/home/anna"}) {
        const Status opened = settings.open_folder(other);
        ASSERT_FALSE(opened.ok()) << other;
        EXPECT_EQ(opened.error().text, "only a folder on this machine is opened");
    }
    EXPECT_EQ(app.recorder.calls_of("opener.open"),
              (std::vector<testing::Call>{{"opener.open", "file:///home/anna/%D0%97"}}));
}

}  // namespace
}  // namespace velvinor
