#include "host/spelling_languages.hpp"

#include <algorithm>
#include <string_view>

namespace velvinor::shell {
namespace {

bool all_of_letters(std::string_view text, char first, char last) {
    return std::all_of(text.begin(), text.end(), [first, last](char c) { return c >= first && c <= last; });
}

// "ll" or "lll" in lower case, optionally "_CC" (upper case) or "_DDD"
// (a region number).
bool is_language_name(std::string_view name) {
    const std::string_view language = name.substr(0, name.find('_'));
    if (language.size() < 2 || language.size() > 3 || !all_of_letters(language, 'a', 'z')) return false;
    if (language.size() == name.size()) return true;
    const std::string_view region = name.substr(language.size() + 1);
    return (region.size() == 2 && all_of_letters(region, 'A', 'Z')) ||
           (region.size() == 3 && all_of_letters(region, '0', '9'));
}

std::string_view language_of(std::string_view name) { return name.substr(0, name.find('_')); }

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> chosen;
    const auto has_language = [&chosen](std::string_view language) {
        return std::any_of(chosen.begin(), chosen.end(),
                           [language](const std::string& name) { return language_of(name) == language; });
    };
    for (const std::string& locale : locale_names) {
        std::string_view name(locale);
        name = name.substr(0, name.find_first_of(".@"));
        if (!is_language_name(name) || has_language(language_of(name))) continue;
        chosen.emplace_back(name);
    }
    // By its full name: "ru" or "ru_UA" may well have no dictionary.
    if (std::find(chosen.begin(), chosen.end(), app_spelling_language) == chosen.end()) {
        chosen.emplace_back(app_spelling_language);
    }
    return chosen;
}

}  // namespace velvinor::shell
