// What the user and the log are told of a download that failed after the
// user chose where to save it. Shared by every backend.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_events.hpp"

namespace velvinor {

using shell::DownloadFailure;

// The notice over the page, in one sentence that names the file:
// "Не удалось сохранить «отчёт.pdf»: на диске нет места."
std::string download_failure_text(std::string_view file_name, DownloadFailure why);

// The same reason in English, for the line on standard error.
std::string download_failure_description(DownloadFailure why);

}  // namespace velvinor
