// Which languages the spelling of the page's text fields is checked in.
#pragma once

#include <string>
#include <vector>

namespace velvinor::shell {

// The app's pages are in Russian, and so is most of what their users type.
inline constexpr char app_spelling_language[] = "ru_RU";

// Dictionary names ("ru_RU", "en_US") for the user's languages, from the
// locale's language names in order of preference, as GLib lists them
// ("ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"): codeset and modifier
// dropped, "C" and "POSIX" and what is not a language name skipped, each
// language once in its first (most specific) form; then the app's language
// unless it is there already under that very name. A language without an installed
// dictionary is harmless: the engine leaves it out.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace velvinor::shell
