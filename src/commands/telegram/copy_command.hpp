#pragma once

#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace velvinor {

inline constexpr char only_in_velvinor_text[] = "Команда доступна только в Velvinor";
inline constexpr char bad_table_size_text[] = "Некорректный размер таблицы";
inline constexpr char cannot_prepare_text[] = "Не удалось подготовить таблицу";
inline constexpr char clipboard_unavailable_text[] = "Буфер обмена недоступен";

// Puts the page's table on the pasteboard as a Telegram table and as
// tab-separated text.
shell::CommandReply copy_telegram_table(shell::App& app, const shell::CommandCall& call);

}  // namespace velvinor
