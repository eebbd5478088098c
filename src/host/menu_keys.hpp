// How a menu's keys meet the page, on every desktop: which entries take
// their key before the page sees it, and the character a key-equivalent
// menu (macOS's NSMenuItem) is given for each key of the shortcut grammar.
#pragma once

#include <string_view>

#include "host/menu_tree.hpp"

namespace velvinor::shell {

// When the key of `node` is taken. The program's own items always come
// first: their keys are the program's, also while the page would use them.
// A standard item keeps the order the tree gave it (the editing keys go to
// the page first, Quit and Close Window do not). Separators and submenus
// have no key and count as after the page.
KeyOrder key_order_of(const MenuTreeNode& node);

// The character a key-equivalent menu names `key` of the grammar
// (Shortcut::key) by: the character the key types for a letter, digit,
// punctuation, "+" and Space; the control character the key sends for
// Enter (CR), Escape, Tab and Backspace (DEL, 0x7F, which is what the Mac's
// delete key sends, not BS); and the private-use characters of the
// function-key range (Up 0xF700, F1 0xF704, Insert 0xF727...) for the rest.
// 0 for a key the grammar does not have.
constexpr char16_t key_equivalent_character(std::string_view key) {
    struct Named {
        std::string_view name;
        char16_t character;
    };
    constexpr Named named[] = {
        {"Enter", u'\r'},      {"Escape", 0x1B},      {"Tab", u'\t'},         {"Space", u' '},
        {"Backspace", 0x7F},   {"Up", 0xF700},        {"Down", 0xF701},       {"Left", 0xF702},
        {"Right", 0xF703},     {"Insert", 0xF727},    {"Delete", 0xF728},     {"Home", 0xF729},
        {"End", 0xF72B},       {"PageUp", 0xF72C},    {"PageDown", 0xF72D},
    };
    for (const Named& entry : named) {
        if (entry.name == key) return entry.character;
    }
    if (key.size() == 1) {
        const char c = key[0];
        const bool letter = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit || std::string_view("=-,./;'[]\\`+").find(c) != std::string_view::npos) {
            return static_cast<char16_t>(c);
        }
        return 0;
    }
    // F1 to F24, as the grammar spells them.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] != '0') {
        int number = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return 0;
            number = number * 10 + (key[i] - '0');
        }
        if (number >= 1 && number <= 24) return static_cast<char16_t>(0xF704 + number - 1);
    }
    return 0;
}

}  // namespace velvinor::shell
