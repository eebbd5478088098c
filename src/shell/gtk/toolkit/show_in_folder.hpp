// Shows a file in the desktop's file manager, with the file picked out.
// Toolkit module only.
#pragma once

#include <string>

#include "shell/download_notices.hpp"

namespace velvinor::gtk {

// Asks the session's file manager (org.freedesktop.FileManager1's
// ShowItems) to show the file at `path`; where none answers, hands the
// file's folder to `open_folder` instead. Returns at once; the answer is
// waited for on the main loop. Main thread.
void show_in_folder(const std::string& path, shell::FolderOpener open_folder);

}  // namespace velvinor::gtk
