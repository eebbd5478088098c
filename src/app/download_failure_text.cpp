#include "app/download_failure_text.hpp"

namespace velvinor {

std::string download_failure_text(std::string_view file_name, DownloadFailure why) {
    std::string reason;
    switch (why) {
        case DownloadFailure::disk_full:
            reason = "на диске нет места.";
            break;
        case DownloadFailure::not_writable:
            reason = "в эту папку нельзя записывать.";
            break;
        case DownloadFailure::connection_lost:
            reason = "связь с сервером прервалась.";
            break;
        case DownloadFailure::other:
            reason = "файл не записан.";
            break;
    }
    const std::string file = file_name.empty() ? "файл" : "«" + std::string(file_name) + "»";
    return "Не удалось сохранить " + file + ": " + reason;
}

std::string download_failure_description(DownloadFailure why) {
    switch (why) {
        case DownloadFailure::disk_full:
            return "the disk is full";
        case DownloadFailure::not_writable:
            return "the folder may not be written";
        case DownloadFailure::connection_lost:
            return "the connection to the server broke off";
        case DownloadFailure::other:
            break;
    }
    return "the file could not be written";
}

}  // namespace velvinor
