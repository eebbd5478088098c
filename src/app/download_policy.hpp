// What the shell lets a page save to disk. A download is only ever written
// where the user chose in the backend's save dialog; these rules decide
// whether the dialog is shown at all and which name it offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "url/url.hpp"

#include "shell/page_events.hpp"

namespace velvinor {

using shell::DownloadFrame;
using shell::DownloadStart;

// Whether the user is asked where to save the download `start` describes,
// in a window that belongs to `app_origin`. Success: ask. An error says why
// the download is refused, for a line on standard error.
//
// A frame's download is refused whatever its address. Otherwise the
// address must be of the app's origin (a blob: address of it included): a
// link's download attribute only starts a download of its own document's
// origin, so that origin names the page that started it. An address whose
// origin shows no page (data:, about:) is refused, since a frame could have
// started it as well as the app.
Status check_download(const DownloadStart& start, const url::Origin& app_origin);

// The file name the save dialog offers for the engine's `suggested` one:
// its last path component, without control or direction-changing
// characters, invalid UTF-8, leading dots or surrounding blanks, at most
// 255 bytes with its extension kept, and "download" when nothing is left.
std::string suggested_download_name(std::string_view suggested);

}  // namespace velvinor
