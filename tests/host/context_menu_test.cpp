#include "host/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

using I = ContextItem;
using T = ContextTreatment;

TEST(ContextMenu, NoItemOpensASecondWindowAndEveryShownOneSpeaksRussian) {
    struct Case {
        ContextItem item;
        ContextTreatment treatment;
        std::string label;
    };
    const Case cases[] = {
        {I::open_link, T::follow_link, "Открыть ссылку"},
        {I::open_link_in_new_window, T::drop, ""},
        {I::download_link, T::drop, ""},
        {I::copy_link_address, T::keep, "Скопировать адрес ссылки"},
        {I::open_image_in_new_window, T::drop, ""},
        {I::download_image, T::drop, ""},
        {I::copy_image, T::keep, "Скопировать изображение"},
        {I::copy_image_address, T::keep, "Скопировать адрес изображения"},
        {I::open_frame_in_new_window, T::drop, ""},
        {I::open_video_in_new_window, T::drop, ""},
        {I::open_audio_in_new_window, T::drop, ""},
        {I::download_video, T::drop, ""},
        {I::download_audio, T::drop, ""},
        {I::copy_video_address, T::keep, "Скопировать адрес видео"},
        {I::copy_audio_address, T::keep, "Скопировать адрес аудио"},
        {I::go_back, T::keep, "Назад"},
        {I::go_forward, T::keep, "Вперёд"},
        {I::stop, T::keep, "Остановить"},
        {I::reload, T::refresh, "Обновить экран"},
        // The Edit menu's own words.
        {I::copy, T::keep, "Скопировать"},
        {I::cut, T::keep, "Вырезать"},
        {I::paste, T::keep, "Вставить"},
        {I::select_all, T::keep, "Выбрать все"},
        {I::paste_as_plain_text, T::keep, "Вставить как простой текст"},
        {I::delete_selection, T::keep, "Удалить"},
        {I::input_methods, T::keep, "Способы ввода"},
        {I::unicode, T::keep, "Вставить управляющий символ Юникода"},
        {I::insert_emoji, T::keep, "Вставить эмодзи"},
        // A guess is the word itself.
        {I::spelling_guess, T::keep, ""},
        {I::no_guesses_found, T::keep, "Нет вариантов"},
        {I::ignore_spelling, T::keep, "Пропустить слово"},
        {I::learn_spelling, T::keep, "Добавить в словарь"},
        {I::ignore_grammar, T::keep, "Пропустить"},
        {I::font_menu, T::keep, "Шрифт"},
        {I::bold, T::keep, "Жирный"},
        {I::italic, T::keep, "Курсив"},
        {I::underline, T::keep, "Подчёркнутый"},
        {I::outline, T::keep, "Контурный"},
        {I::inspect_element, T::drop, ""},
        {I::toggle_media_controls, T::keep, "Показать элементы управления"},
        {I::toggle_media_loop, T::keep, "Повторять"},
        {I::enter_video_fullscreen, T::keep, "Во весь экран"},
        {I::media_play, T::keep, "Воспроизвести"},
        {I::media_pause, T::keep, "Пауза"},
        {I::media_mute, T::keep, "Выключить звук"},
        {I::other, T::drop, ""},
        {I::unnamed, T::keep, ""},
    };
    for (const Case& c : cases) {
        const ContextRule rule = context_rule(c.item);
        EXPECT_EQ(rule.treatment, c.treatment) << c.label << " (item " << static_cast<int>(c.item) << ")";
        EXPECT_EQ(rule.label, c.label) << "item " << static_cast<int>(c.item);
        for (char ch : rule.label) {
            EXPECT_FALSE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) << rule.label;
        }
    }
}

std::vector<std::string> shown(const std::vector<ContextItem>& menu, bool can_follow, bool can_refresh) {
    std::vector<std::string> lines;
    for (const ContextChoice& choice : context_menu_choices(menu, can_follow, can_refresh)) {
        if (choice.item == I::separator) {
            lines.push_back("--");
            continue;
        }
        const char* what = choice.rule.treatment == T::follow_link ? " (follow)"
                           : choice.rule.treatment == T::refresh   ? " (refresh)"
                                                                   : "";
        lines.push_back(std::to_string(choice.from) + " " + choice.rule.label + what);
    }
    return lines;
}

TEST(ContextMenu, TheEnginesMenusAsShown) {
    struct Case {
        const char* what;
        std::vector<ContextItem> menu;
        bool can_follow;
        bool can_refresh;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a link",
         {I::open_link, I::open_link_in_new_window, I::download_link, I::copy_link_address},
         true,
         true,
         {"0 Открыть ссылку (follow)", "3 Скопировать адрес ссылки"}},
        {"a link whose address the engine did not give",
         {I::open_link, I::open_link_in_new_window, I::copy_link_address},
         false,
         true,
         {"2 Скопировать адрес ссылки"}},
        {"the page", {I::go_back, I::go_forward, I::reload}, true, true, {"0 Назад", "1 Вперёд", "2 Обновить экран (refresh)"}},
        {"the page of a window without the View menu", {I::go_back, I::reload}, false, false, {"0 Назад"}},
        {"separators left at the ends or twice by dropped items",
         {I::separator, I::open_frame_in_new_window, I::separator, I::copy, I::separator, I::inspect_element,
          I::separator, I::separator, I::paste, I::separator, I::other},
         false,
         false,
         {"3 Скопировать", "--", "8 Вставить"}},
        {"an image link",
         {I::open_link, I::open_link_in_new_window, I::download_link, I::copy_link_address, I::separator,
          I::open_image_in_new_window, I::download_image, I::copy_image, I::copy_image_address},
         true,
         true,
         {"0 Открыть ссылку (follow)", "3 Скопировать адрес ссылки", "--", "7 Скопировать изображение",
          "8 Скопировать адрес изображения"}},
        {"nothing left", {I::separator, I::open_link_in_new_window, I::separator}, true, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.menu, c.can_follow, c.can_refresh), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace velvinor::shell
