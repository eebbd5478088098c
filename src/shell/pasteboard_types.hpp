#pragma once

namespace velvinor::shell {

// The Telegram table type on macOS, as the messenger reads it.
inline constexpr char macos_telegram_table_type[] =
    "dyn.ah62d4rv4gu8zk3pqqzx1e2prnmy0g4cyqz6hkxpfsr30c35fnbvg82pwqvnhw6df";
inline constexpr char macos_plain_text_type[] = "public.utf8-plain-text";

// GTK serves only MIME-form names, so the same table bytes go out under a
// name of ours there.
inline constexpr char linux_telegram_table_type[] = "application/x-velvinor-telegram-table+json";
inline constexpr char linux_plain_text_type[] = "text/plain;charset=utf-8";

}  // namespace velvinor::shell
