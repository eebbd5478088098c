// What the shell lets a page save to disk. A download is only ever written
// where the user chose in the backend's save dialog; these rules decide
// whether the dialog is shown at all and which name it offers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "url/url.hpp"

#include "shell/page_events.hpp"

namespace velvinor {

using shell::DialogTurn;
using shell::DownloadFailure;
using shell::DownloadFailureFacts;
using shell::DownloadFrame;
using shell::DownloadStart;
using shell::SaveDialogQueue;

// Whether the user is asked where to save the download `start` describes,
// in a window that belongs to `app_origin`. Success: ask. An error says why
// the download is refused, for a line on standard error.
//
// Only the top frame's downloads are asked about: a frame's is refused
// whatever its address, and so is one that the backend cannot place, since
// a frame of the app's own origin could have started it as well as the
// app. The address must then be of the app's origin (a blob: address of it
// included). An address whose origin shows no page (data:, about:) is
// refused too, whoever started it.
Status check_download(const DownloadStart& start, const url::Origin& app_origin);

// One save dialog at a time, and only a few downloads waiting for it: a
// page that starts a hundred downloads does not put a hundred questions to
// the user.
inline constexpr std::size_t max_downloads_waiting_for_the_dialog = 3;

// What becomes of a download that asks where to be saved, given where the
// save dialog stands.
DialogTurn save_dialog_turn(const SaveDialogQueue& queue);

// Why a download failed after the user chose where to save it, from what
// the backend found: a folder that may not be written, then a file that
// cannot fit (no room left, less room than the server announced, or at
// least as much arrived as there is room), then the engine's own word.
shell::DownloadFailure download_failure_of(const shell::DownloadFailureFacts& facts);

// The file name the save dialog offers for the engine's `suggested` one:
// its last path component, without control or direction-changing
// characters, invalid UTF-8, leading dots or surrounding blanks, at most
// 255 bytes with its extension kept, and "download" when nothing is left.
std::string suggested_download_name(std::string_view suggested);

}  // namespace velvinor
