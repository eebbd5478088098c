// The words of the standard menu bar, in the app's language: the title of
// each standard submenu and item, and the name of the button that opens the
// bar on a desktop without a menu bar of its own. The tree names its
// standard entries with these, so every backend shows the same words; only
// the shortcut labels are the toolkit's. Inline, for backends that link
// none of the shell's code.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::shell {

// The same values as menu_tree.hpp's StandardAction, which includes this
// header; kept here so that a backend without the tree's code can read the
// table.
enum class StandardAction {
    about,
    services,
    hide,
    hide_others,
    show_all,
    quit,
    close_window,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    toggle_fullscreen,
    minimize,
    toggle_maximize,
};

// The standard bar's submenus, left to right.
enum class StandardSubmenu { application, file, edit, view, window, help };

// The button that opens the menu bar (Linux), as its tooltip and its
// accessible name say.
inline constexpr std::string_view menu_button_name = "Меню";

// The View submenu comes titled so that the View menu's build finds it and
// retitles it "Вид" (view/view_menu.cpp); every other title is the app's.
inline constexpr std::string_view view_submenu_lookup_title = "View";

namespace detail {

struct StandardWords {
    StandardAction action;
    std::string_view words;
    // The product's name follows the words: "Завершить Velvinor".
    bool names_product;
};

inline constexpr StandardWords standard_words[] = {
    {StandardAction::about, "О программе", true},
    {StandardAction::services, "Службы", false},
    {StandardAction::hide, "Скрыть", true},
    {StandardAction::hide_others, "Скрыть остальные", false},
    {StandardAction::show_all, "Показать все", false},
    {StandardAction::quit, "Завершить", true},
    {StandardAction::close_window, "Закрыть окно", false},
    {StandardAction::undo, "Отменить", false},
    {StandardAction::redo, "Повторить", false},
    {StandardAction::cut, "Вырезать", false},
    {StandardAction::copy, "Скопировать", false},
    {StandardAction::paste, "Вставить", false},
    {StandardAction::select_all, "Выбрать все", false},
    {StandardAction::toggle_fullscreen, "Полноэкранный режим", false},
    {StandardAction::minimize, "Свернуть", false},
    {StandardAction::toggle_maximize, "Развернуть", false},
};

}  // namespace detail

// The title of a standard item; `product_name` completes About, Hide and
// Quit. Empty for a value outside the enumeration.
inline std::string standard_item_title(StandardAction action, std::string_view product_name) {
    for (const detail::StandardWords& entry : detail::standard_words) {
        if (entry.action != action) continue;
        std::string title(entry.words);
        if (entry.names_product) {
            title += ' ';
            title += product_name;
        }
        return title;
    }
    return {};
}

// The title of a standard submenu; the application submenu is the
// product's name.
inline std::string standard_submenu_title(StandardSubmenu submenu, std::string_view product_name) {
    switch (submenu) {
        case StandardSubmenu::application: return std::string(product_name);
        case StandardSubmenu::file: return "Файл";
        case StandardSubmenu::edit: return "Правка";
        case StandardSubmenu::view: return std::string(view_submenu_lookup_title);
        case StandardSubmenu::window: return "Окно";
        case StandardSubmenu::help: return "Справка";
    }
    return {};
}

}  // namespace velvinor::shell
