#include "host/spelling_languages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

TEST(SpellingLanguages, TheUsersLanguagesOnceEachAndRussian) {
    struct Case {
        std::vector<std::string> locale_names;
        std::vector<std::string> languages;
    };
    const Case cases[] = {
        // What GLib lists for LANG=ru_RU.UTF-8, and for LANG=en_US.UTF-8.
        {{"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"}, {"ru_RU"}},
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "ru_RU"}},
        // LANGUAGE=de_DE:ru: the order of preference is kept; a bare
        // language stays bare, and Russian comes under the name its
        // dictionary has as well.
        {{"de_DE", "de", "ru", "C"}, {"de_DE", "ru", "ru_RU"}},
        {{"uk_UA.UTF-8", "uk_UA", "uk", "ru_UA", "ru", "C"}, {"uk_UA", "ru_UA", "ru_RU"}},
        // No language at all: the app's.
        {{"C"}, {"ru_RU"}},
        {{"POSIX"}, {"ru_RU"}},
        {{}, {"ru_RU"}},
        // Modifiers, three-letter languages, region numbers.
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "ru_RU"}},
        {{"ast_ES.UTF-8"}, {"ast_ES", "ru_RU"}},
        {{"es_419"}, {"es_419", "ru_RU"}},
        // Not language names: skipped, whatever comes after is still read.
        {{"C.UTF-8", "", "english", "EN_us", "e", "en_USA", "en_", "../../x", "fr_FR"}, {"fr_FR", "ru_RU"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& name : c.locale_names) shown += name + " ";
        EXPECT_EQ(spelling_languages(c.locale_names), c.languages) << shown;
    }
}

}  // namespace
}  // namespace velvinor::shell
