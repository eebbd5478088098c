#include "app/download_failure_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor {
namespace {

TEST(DownloadFailureText, NamesTheFileAndSaysWhy) {
    struct Case {
        const char* name;
        DownloadFailure why;
        const char* notice;
        const char* line;
    };
    const Case cases[] = {
        {"отчёт.pdf", DownloadFailure::disk_full, "Не удалось сохранить «отчёт.pdf»: на диске нет места.",
         "the disk is full"},
        {"report.csv", DownloadFailure::not_writable,
         "Не удалось сохранить «report.csv»: в эту папку нельзя записывать.", "the folder may not be written"},
        {"Мой отчёт.csv", DownloadFailure::connection_lost,
         "Не удалось сохранить «Мой отчёт.csv»: связь с сервером прервалась.",
         "the connection to the server broke off"},
        {"a.bin", DownloadFailure::other, "Не удалось сохранить «a.bin»: файл не записан.",
         "the file could not be written"},
        // No name to show: the sentence still reads.
        {"", DownloadFailure::disk_full, "Не удалось сохранить файл: на диске нет места.", "the disk is full"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_failure_text(c.name, c.why), c.notice) << c.name;
        EXPECT_EQ(download_failure_description(c.why), c.line) << c.name;
    }
}

}  // namespace
}  // namespace velvinor
