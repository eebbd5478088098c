// How the window shows the page's alert, confirm, prompt and the question
// before a page with unsaved work is left: titled with the program's name,
// and with the asking frame's origin when that is not the app's, so that a
// frame of another site cannot pass its question off as the app's own;
// Russian buttons; the page's text bounded for display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/script_dialog.hpp"
#include "url/url.hpp"

namespace velvinor {

// The page's message and a prompt's text to start with are cut to this many
// characters: a page can pass megabytes, which no dialog can show.
inline constexpr std::size_t max_dialog_text_characters = 2000;

// What the question before leaving a page says, and its buttons.
inline constexpr char leave_page_question[] = "Покинуть Velvinor? Изменения могут не сохраниться.";

// The look of `request` in the window of the app at `app_origin`.
shell::ScriptDialogLook script_dialog_look(const shell::ScriptDialogRequest& request, const url::Origin& app_origin);

// `text` cut to at most `limit` characters (code points), then marked with
// "…" when `mark_cut`; ill-formed UTF-8 replaced, NUL dropped.
std::string dialog_text(std::string_view text, std::size_t limit = max_dialog_text_characters, bool mark_cut = true);

}  // namespace velvinor
