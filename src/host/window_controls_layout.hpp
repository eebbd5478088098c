// Where the window's own buttons and the menu button go over the page, from
// the desktop's decoration layout ("close,minimize:maximize", the
// toolkit's gtk-decoration-layout: the buttons before the colon on the
// window's leading side, those after it on the trailing side). Inline, for
// backends that link none of the shell's code.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace velvinor::shell {

enum class WindowSide { start, end };

struct MenuButtonPlace {
    WindowSide side = WindowSide::start;
    // Before that side's window buttons (nearer the window's edge on the
    // start side, farther from it on the end side) rather than after them.
    bool before_buttons = false;

    bool operator==(const MenuButtonPlace&) const = default;
};

namespace detail {

// One side's part of the layout: before the first colon for the start, the
// rest for the end. A layout without a colon has every button on the
// start side, as the toolkit reads it.
inline std::string_view side_of(std::string_view layout, WindowSide side) {
    const std::size_t colon = layout.find(':');
    if (side == WindowSide::start) return layout.substr(0, colon);
    return colon == std::string_view::npos ? std::string_view{} : layout.substr(colon + 1);
}

inline std::string_view trimmed(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

inline bool is_button(std::string_view name) {
    constexpr std::array<std::string_view, 4> buttons{"close", "minimize", "maximize", "icon"};
    for (std::string_view button : buttons) {
        if (name == button) return true;
    }
    return false;
}

inline bool is_menu(std::string_view name) { return name == "menu" || name == "appmenu"; }

// Calls `each` with every name of `part`, in order, until it returns true.
template <typename Each>
bool any_name(std::string_view part, Each each) {
    while (true) {
        const std::size_t comma = part.find(',');
        if (each(trimmed(part.substr(0, comma)))) return true;
        if (comma == std::string_view::npos) return false;
        part.remove_prefix(comma + 1);
    }
}

}  // namespace detail

// The menu button takes the place of the layout's "menu" (or "appmenu")
// entry: on its side, before the side's buttons when no button comes before
// it there. A layout without one puts it on the start side after that
// side's buttons, where the page's own chrome begins. Names the layout does
// not know are passed over, as the toolkit passes them over.
inline MenuButtonPlace menu_button_place(std::string_view decoration_layout) {
    for (WindowSide side : {WindowSide::start, WindowSide::end}) {
        bool button_before = false;
        bool found = false;
        detail::any_name(detail::side_of(decoration_layout, side), [&](std::string_view name) {
            if (detail::is_menu(name)) return found = true;
            if (detail::is_button(name)) button_before = true;
            return false;
        });
        if (found) return {side, !button_before};
    }
    return {WindowSide::start, false};
}

// Whether `side` of the layout holds any button the toolkit draws (close,
// minimize, maximize, icon).
inline bool layout_has_buttons(std::string_view decoration_layout, WindowSide side) {
    return detail::any_name(detail::side_of(decoration_layout, side), detail::is_button);
}

}  // namespace velvinor::shell
