// The menu shortcut grammar: "Cmd+Shift+=", "Alt+F4", "F11". Each backend
// turns a parsed shortcut into its toolkit's key description.
#pragma once

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace velvinor::shell {

struct Shortcut {
    // Cmd: the platform's primary modifier (Command on macOS, Ctrl elsewhere).
    bool primary = false;
    bool shift = false;
    // Alt, which macOS calls Option.
    bool alt = false;
    // The key, in one spelling per key: a lower-case letter, a digit, one of
    // the unshifted punctuation keys = - , . / ; ' [ ] \ `, "+" for the plus
    // key, or a name: Enter, Escape, Tab, Space, Backspace, Delete, Insert,
    // Home, End, PageUp, PageDown, Up, Down, Left, Right, F1 to F24.
    std::string key;

    // A key that types a character (a letter, digit, punctuation, Space).
    bool types_character() const { return key.size() == 1 || key == "Space"; }

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Reads a shortcut: modifiers and one key joined by "+". Modifiers: Cmd
// (also Command, CmdOrCtrl, CommandOrControl), Shift, and Alt (also Option),
// in any order and letter case, each at most once. Ctrl is refused, since
// off macOS it is the very key that Cmd stands for. Key names are read in
// any letter case (also Return for Enter, Esc for Escape); shifted symbols
// ("!", or "+" written as Shift+=) are refused, since which key makes them
// depends on the layout, and "Cmd++" names the plus key. A key that types a
// character needs Cmd or Alt: a menu shortcut is taken before the page sees
// the key and would otherwise swallow typing. Anything else is refused,
// with the shortcut and the reason in the text, rather than guessed.
Result<Shortcut> parse_shortcut(std::string_view text);

}  // namespace velvinor::shell
