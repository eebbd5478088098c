// The page's context menu, the same on every backend: which of the
// engine's items stay, what each does and its words in the app's language.
// The window never opens a second window, so no item that would is shown;
// "open" on a link goes where a click on it goes, and the page's reload is
// the View menu's refresh. Inline, for backends that link none of the
// shell's code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/menu_words.hpp"

namespace velvinor::shell {

// The engine's items, as a backend names them.
enum class ContextItem {
    separator,
    open_link,
    open_link_in_new_window,
    download_link,
    copy_link_address,
    open_image_in_new_window,
    download_image,
    copy_image,
    copy_image_address,
    open_frame_in_new_window,
    open_video_in_new_window,
    open_audio_in_new_window,
    download_video,
    download_audio,
    copy_video_address,
    copy_audio_address,
    go_back,
    go_forward,
    stop,
    reload,
    copy,
    cut,
    paste,
    paste_as_plain_text,
    delete_selection,
    select_all,
    input_methods,
    unicode,
    insert_emoji,
    spelling_guess,
    no_guesses_found,
    ignore_spelling,
    learn_spelling,
    ignore_grammar,
    font_menu,
    bold,
    italic,
    underline,
    outline,
    inspect_element,
    toggle_media_controls,
    toggle_media_loop,
    enter_video_fullscreen,
    media_play,
    media_pause,
    media_mute,
    // Anything else the engine adds (its own items of a later version): its
    // words are not known to be the app's.
    other,
    // An item the backend has no name for at all, where the system's own
    // items are not told apart (macOS: AppKit's and WebKit's items without
    // an identifier, such as Cut and the spelling items): left as the
    // system made it, in the words of the bundle's localization.
    unnamed,
};

enum class ContextTreatment {
    // Not shown.
    drop,
    // Shown, doing what the engine's item does.
    keep,
    // The link is followed as the user's click on it would be: an address of
    // the app stays in the window, any other goes through the window's
    // navigation policy to the system's opener (or nowhere).
    follow_link,
    // The View menu's refresh, the same as its key (Ctrl+R / Cmd+R).
    refresh,
};

// The View menu's item whose choice the page's reload becomes
// (view/view_menu.cpp makes it).
inline constexpr std::string_view refresh_menu_item_id = "refresh-screen";

struct ContextRule {
    ContextTreatment treatment;
    // Empty: the engine's own label stays (a spelling guess is the word).
    std::string label;
};

// What becomes of one of the engine's items.
inline ContextRule context_rule(ContextItem item) {
    using T = ContextTreatment;
    auto edit = [](StandardAction action) { return ContextRule{T::keep, standard_item_title(action, {})}; };
    switch (item) {
        case ContextItem::separator: return {T::keep, {}};
        case ContextItem::open_link: return {T::follow_link, "Открыть ссылку"};
        case ContextItem::copy_link_address: return {T::keep, "Скопировать адрес ссылки"};
        case ContextItem::copy_image: return {T::keep, "Скопировать изображение"};
        case ContextItem::copy_image_address: return {T::keep, "Скопировать адрес изображения"};
        case ContextItem::copy_video_address: return {T::keep, "Скопировать адрес видео"};
        case ContextItem::copy_audio_address: return {T::keep, "Скопировать адрес аудио"};
        case ContextItem::go_back: return {T::keep, "Назад"};
        case ContextItem::go_forward: return {T::keep, "Вперёд"};
        case ContextItem::stop: return {T::keep, "Остановить"};
        case ContextItem::reload: return {T::refresh, "Обновить экран"};
        case ContextItem::copy: return edit(StandardAction::copy);
        case ContextItem::cut: return edit(StandardAction::cut);
        case ContextItem::paste: return edit(StandardAction::paste);
        case ContextItem::select_all: return edit(StandardAction::select_all);
        case ContextItem::paste_as_plain_text: return {T::keep, "Вставить как простой текст"};
        case ContextItem::delete_selection: return {T::keep, "Удалить"};
        case ContextItem::input_methods: return {T::keep, "Способы ввода"};
        case ContextItem::unicode: return {T::keep, "Вставить управляющий символ Юникода"};
        case ContextItem::insert_emoji: return {T::keep, "Вставить эмодзи"};
        case ContextItem::spelling_guess: return {T::keep, {}};
        case ContextItem::unnamed: return {T::keep, {}};
        case ContextItem::no_guesses_found: return {T::keep, "Нет вариантов"};
        case ContextItem::ignore_spelling: return {T::keep, "Пропустить слово"};
        case ContextItem::learn_spelling: return {T::keep, "Добавить в словарь"};
        case ContextItem::ignore_grammar: return {T::keep, "Пропустить"};
        case ContextItem::font_menu: return {T::keep, "Шрифт"};
        case ContextItem::bold: return {T::keep, "Жирный"};
        case ContextItem::italic: return {T::keep, "Курсив"};
        case ContextItem::underline: return {T::keep, "Подчёркнутый"};
        case ContextItem::outline: return {T::keep, "Контурный"};
        case ContextItem::toggle_media_controls: return {T::keep, "Показать элементы управления"};
        case ContextItem::toggle_media_loop: return {T::keep, "Повторять"};
        case ContextItem::enter_video_fullscreen: return {T::keep, "Во весь экран"};
        case ContextItem::media_play: return {T::keep, "Воспроизвести"};
        case ContextItem::media_pause: return {T::keep, "Пауза"};
        case ContextItem::media_mute: return {T::keep, "Выключить звук"};
        // A second window, the engine's own download path (which the
        // window's download rules cannot tell from a frame's), the
        // developer's inspector, and words that are not the app's.
        case ContextItem::open_link_in_new_window:
        case ContextItem::open_image_in_new_window:
        case ContextItem::open_frame_in_new_window:
        case ContextItem::open_video_in_new_window:
        case ContextItem::open_audio_in_new_window:
        case ContextItem::download_link:
        case ContextItem::download_image:
        case ContextItem::download_video:
        case ContextItem::download_audio:
        case ContextItem::inspect_element:
        case ContextItem::other: return {T::drop, {}};
    }
    return {T::drop, {}};
}

// One entry of the menu as shown.
struct ContextChoice {
    // Where the entry was in the engine's menu.
    std::size_t from;
    ContextItem item;
    ContextRule rule;
};

// The menu shown for the engine's `menu` (one level of it; a backend applies
// this to each submenu as well): the items that stay, in their order, with
// no separator at either end and none twice in a row once the dropped items
// are gone. `follow_link` becomes `drop` where the window cannot follow
// (`can_follow`: the link's address is known) and `refresh` where it has no
// refresh (`can_refresh`: the View menu is installed).
inline std::vector<ContextChoice> context_menu_choices(const std::vector<ContextItem>& menu, bool can_follow,
                                                       bool can_refresh) {
    std::vector<ContextChoice> shown;
    for (std::size_t at = 0; at < menu.size(); ++at) {
        ContextRule rule = context_rule(menu[at]);
        if ((rule.treatment == ContextTreatment::follow_link && !can_follow) ||
            (rule.treatment == ContextTreatment::refresh && !can_refresh)) {
            rule.treatment = ContextTreatment::drop;
        }
        if (rule.treatment == ContextTreatment::drop) continue;
        if (menu[at] == ContextItem::separator && (shown.empty() || shown.back().item == ContextItem::separator)) {
            continue;
        }
        shown.push_back({at, menu[at], std::move(rule)});
    }
    if (!shown.empty() && shown.back().item == ContextItem::separator) shown.pop_back();
    return shown;
}

}  // namespace velvinor::shell
