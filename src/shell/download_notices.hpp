// What a window needs to tell of a download that has ended, and where its
// save dialog opens, as plain values: a backend finds the folders and
// shows the notice; the program decides (app/download_notice_text.hpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace velvinor::shell {

// The folders the backend found for the save dialog.
struct DownloadFolders {
    // The user's download folder as the system names it (XDG's
    // XDG_DOWNLOAD_DIR, the system's Downloads folder), if it names one.
    std::optional<std::string> downloads;
    // Whether `downloads` is a folder that exists.
    bool downloads_exists = false;
    // The user's home folder.
    std::string home;
};

// The folder the save dialog opens in.
using DownloadFolderRule = std::function<std::string(const DownloadFolders& found)>;

// The notice of a download written in full where the user chose.
struct FinishedDownloadNotice {
    std::string text;
    // The label of the notice's button that shows the file in its folder.
    std::string show_in_folder;
};

// The notice of a finished download of `file_name` (the name the user
// gave it).
using DownloadFinishedText = std::function<FinishedDownloadNotice(std::string_view file_name)>;

// Opens a folder, given as a file: address, with the system's opener: the
// way to show a downloaded file where the system's file manager cannot be
// asked to. Main thread; fails when the opener cannot be started.
using FolderOpener = std::function<Status(std::string_view folder_address)>;

}  // namespace velvinor::shell
