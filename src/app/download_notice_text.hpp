// Where the save dialog opens and what the window says of a download that
// has been saved. Shared by every backend.
#pragma once

#include <string>
#include <string_view>

#include "shell/download_notices.hpp"
#include "shell/system_opener.hpp"
#include "util/result.hpp"

namespace velvinor {

// The folder the save dialog opens in: the user's download folder when the
// system names one by an absolute path and it exists, else the home folder
// (a name the user never set up, a folder since removed, or a relative
// name, which would depend on where the program was started).
std::string download_start_folder(const shell::DownloadFolders& found);

// "Файл «отчёт.pdf» сохранён." with the button "Показать в папке".
shell::FinishedDownloadNotice download_finished_notice(std::string_view file_name);

// Hands `folder_address` to the system opener, for the notice's button
// when the file manager cannot be asked: a file: address only, so that the
// button never opens anything but a folder on this machine.
Status open_download_folder(shell::SystemOpener& opener, std::string_view folder_address);

}  // namespace velvinor
