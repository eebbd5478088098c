#include "app/download_notice_text.hpp"

namespace velvinor {

std::string download_start_folder(const shell::DownloadFolders& found) {
    const bool usable = found.downloads && !found.downloads->empty() && found.downloads->front() == '/' &&
                        found.downloads_exists;
    return usable ? *found.downloads : found.home;
}

shell::FinishedDownloadNotice download_finished_notice(std::string_view file_name) {
    const std::string file = file_name.empty() ? "Файл" : "Файл «" + std::string(file_name) + "»";
    return {file + " сохранён.", "Показать в папке"};
}

Status open_download_folder(shell::SystemOpener& opener, std::string_view folder_address) {
    if (!folder_address.starts_with("file:///")) return Error{"only a folder on this machine is opened"};
    return opener.open(folder_address);
}

}  // namespace velvinor
