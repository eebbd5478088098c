#include "app/script_dialogs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_shell.hpp"

namespace velvinor {
namespace {

using shell::ScriptDialogKind;

const url::Origin app_origin = testing::parse_url("https://app.velvinor.com/").origin();

TEST(ScriptDialogs, TitleNamesTheAskingFrameWhenItIsNotTheApp) {
    struct Case {
        std::optional<std::string_view> frame_origin;
        const char* title;
    };
    const Case cases[] = {
        {"https://app.velvinor.com", "Velvinor"},
        // Another port, scheme or host is another site's frame.
        {"https://app.velvinor.com:8443", "Velvinor — https://app.velvinor.com:8443"},
        {"http://app.velvinor.com", "Velvinor — http://app.velvinor.com"},
        {"https://ads.example", "Velvinor — https://ads.example"},
        // Who asked cannot be told, or names no site: never the app's own.
        {std::nullopt, "Velvinor — встроенная страница"},
        {"null", "Velvinor — встроенная страница"},
        {"", "Velvinor — встроенная страница"},
        // Not an origin's serialization: a path, a default port written out,
        // a userinfo that would read as the app.
        {"https://app.velvinor.com/x", "Velvinor — встроенная страница"},
        {"https://app.velvinor.com:443", "Velvinor — встроенная страница"},
        {"https://app.velvinor.com@evil.example", "Velvinor — встроенная страница"},
    };
    for (const Case& c : cases) {
        for (ScriptDialogKind kind : {ScriptDialogKind::alert, ScriptDialogKind::confirm, ScriptDialogKind::prompt}) {
            shell::ScriptDialogRequest request{kind, "Сообщение", "", c.frame_origin};
            EXPECT_EQ(script_dialog_look(request, app_origin).title, c.title)
                << (c.frame_origin ? std::string(*c.frame_origin) : "(none)");
        }
    }
}

TEST(ScriptDialogs, ButtonsFieldAndUnansweredResultPerKind) {
    struct Case {
        ScriptDialogKind kind;
        const char* accept;
        const char* cancel;
        bool asks_text;
    };
    const Case cases[] = {
        {ScriptDialogKind::alert, "ОК", "", false},
        {ScriptDialogKind::confirm, "ОК", "Отмена", false},
        {ScriptDialogKind::prompt, "ОК", "Отмена", true},
        {ScriptDialogKind::leave_page, "Покинуть", "Остаться", false},
    };
    for (const Case& c : cases) {
        const shell::ScriptDialogLook look =
            script_dialog_look({c.kind, "Текст", "по умолчанию", "https://app.velvinor.com"}, app_origin);
        EXPECT_EQ(look.accept_label, c.accept);
        EXPECT_EQ(look.cancel_label, c.cancel);
        EXPECT_EQ(look.asks_text, c.asks_text);
        // A dialog that goes away is a cancel: no confirmation, a prompt's
        // null, and a page that asked to stay stays.
        EXPECT_FALSE(look.unanswered.accepted);
        EXPECT_EQ(look.unanswered.text, std::nullopt);
    }
    const auto prompt =
        script_dialog_look({ScriptDialogKind::prompt, "Имя?", "Анна", "https://app.velvinor.com"}, app_origin);
    EXPECT_EQ(prompt.message, "Имя?");
    EXPECT_EQ(prompt.default_text, "Анна");
}

TEST(ScriptDialogs, LeavingAsksTheProgramsOwnQuestionWhoeverAsked) {
    for (std::optional<std::string_view> frame : {std::optional<std::string_view>{"https://ads.example"},
                                                  std::optional<std::string_view>{}}) {
        const auto look = script_dialog_look({ScriptDialogKind::leave_page, "Are you sure?", "", frame}, app_origin);
        EXPECT_EQ(look.title, "Velvinor");
        EXPECT_EQ(look.message, "Покинуть Velvinor? Изменения могут не сохраниться.");
    }
}

TEST(ScriptDialogs, PageTextIsBoundedAtACharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool mark;
        std::string shown;
    };
    const Case cases[] = {
        {"Привет", 6, true, "Привет"},
        {"Привет", 5, true, "Приве…"},
        {"Привет", 5, false, "Приве"},
        {"a😀b", 2, true, "a😀…"},
        {"", 3, true, ""},
        // Ill-formed UTF-8 is replaced, a NUL dropped.
        {std::string("a\xFF" "b", 3), 10, true, "a\uFFFDb"},
        {std::string("a\0b", 3), 10, true, "ab"},
        // Lines stay as the page wrote them.
        {"первая\nвторая", 100, true, "первая\nвторая"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_text(c.text, c.limit, c.mark), c.shown) << c.text;

    const std::string huge(3 * 1024 * 1024, 'x');
    const auto look = script_dialog_look({ScriptDialogKind::prompt, huge, huge, "https://app.velvinor.com"}, app_origin);
    EXPECT_EQ(look.message, std::string(max_dialog_text_characters, 'x') + "…");
    // The field's text is what the page gets back: cut, but not marked.
    EXPECT_EQ(look.default_text, std::string(max_dialog_text_characters, 'x'));
}

}  // namespace
}  // namespace velvinor
