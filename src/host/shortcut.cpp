#include "host/shortcut.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velvinor::shell {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The named keys, each read in any letter case, and two older spellings.
constexpr std::array<std::string_view, 15> key_names{
    "Enter", "Escape", "Tab", "Space", "Backspace", "Delete", "Insert", "Home",
    "End",   "PageUp", "PageDown", "Up", "Down", "Left", "Right",
};
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> key_aliases{{
    {"return", "Enter"},
    {"esc", "Escape"},
}};

constexpr std::string_view punctuation_keys = "=-,./;'[]\\`";

std::optional<std::string> key_from_token(std::string_view token) {
    if (token.size() == 1) {
        const char c = ascii_lower(token[0]);
        if ((c >= 'a' && c <= 'z') || is_digit(c)) return std::string(1, c);
        if (punctuation_keys.find(c) != std::string_view::npos) return std::string(1, c);
        return std::nullopt;
    }
    const std::string lower = ascii_lower(token);
    for (std::string_view name : key_names) {
        if (ascii_lower(name) == lower) return std::string(name);
    }
    for (const auto& [alias, name] : key_aliases) {
        if (alias == lower) return std::string(name);
    }
    // F1 to F24, without leading zeros.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && lower[1] != '0') {
        int number = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (!is_digit(lower[i])) return std::nullopt;
            number = number * 10 + (lower[i] - '0');
        }
        if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    }
    return std::nullopt;
}

Error refusal(std::string_view shortcut, std::string_view why) {
    return make_error("cannot use the shortcut \"" + std::string(shortcut) + "\": " + std::string(why));
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            tokens.push_back(text.substr(start));
            break;
        }
        tokens.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    // "Cmd++" names the plus key: the last "+" is the key, not a joint.
    bool plus_key = false;
    if (tokens.size() >= 3 && tokens[tokens.size() - 1].empty() && tokens[tokens.size() - 2].empty()) {
        tokens.pop_back();
        tokens.back() = "+";
        plus_key = true;
    }
    if (text.empty() || tokens.back().empty()) return refusal(text, "it names no key");

    Shortcut shortcut;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string modifier = ascii_lower(tokens[i]);
        bool* flag = nullptr;
        if (modifier == "cmd" || modifier == "command" || modifier == "cmdorctrl" || modifier == "commandorcontrol") {
            flag = &shortcut.primary;
        } else if (modifier == "shift") {
            flag = &shortcut.shift;
        } else if (modifier == "alt" || modifier == "option") {
            flag = &shortcut.alt;
        } else if (modifier == "ctrl" || modifier == "control") {
            return refusal(text, "Ctrl is the key that Cmd stands for here; write Cmd");
        } else {
            return refusal(text, "\"" + std::string(tokens[i]) + "\" is not a modifier");
        }
        if (*flag) return refusal(text, "a modifier is given twice");
        *flag = true;
    }

    std::optional<std::string> key = plus_key ? std::optional<std::string>("+") : key_from_token(tokens.back());
    if (!key) return refusal(text, "\"" + std::string(tokens.back()) + "\" is not a key this menu knows");
    shortcut.key = std::move(*key);
    if (shortcut.types_character() && !shortcut.primary && !shortcut.alt) {
        return refusal(text, "a character key needs Cmd or Alt, or it would take the key from typing");
    }
    return shortcut;
}

}  // namespace velvinor::shell
