// What a screen reader is told of the shell's own parts, and whether it can
// see into the page: the accessible names of the controls of ours that show
// no text of their own, and the toolkit version from which the engine joins
// the page's accessibility tree to the window's. Inline, for backends that
// link none of the shell's code.
#pragma once

#include <string_view>

namespace velvinor::shell {

struct ToolkitVersion {
    int major = 0;
    int minor = 0;
};

// On Linux WebKit hands the page's tree to the window's through the AT-SPI
// socket that GTK has from 4.14 on; it does so by itself when it was built
// with one and runs with one. Older, the tree stops at the web view.
inline constexpr ToolkitVersion page_tree_toolkit{4, 14};

inline constexpr bool at_least(ToolkitVersion version, ToolkitVersion wanted) {
    return version.major > wanted.major || (version.major == wanted.major && version.minor >= wanted.minor);
}

// Whether the page's tree joins the window's: the toolkit the program was
// built against (which the engine of the same system was built against too)
// and the one it runs with both have the socket.
inline constexpr bool page_tree_joins(ToolkitVersion built, ToolkitVersion running) {
    return at_least(built, page_tree_toolkit) && at_least(running, page_tree_toolkit);
}

// The web view, where the page's tree does not join: what a screen reader
// says instead of a page it cannot read.
inline constexpr std::string_view page_without_tree_name = "Страница Velvinor";
inline constexpr std::string_view page_without_tree_description =
    "Содержимое страницы недоступно экранному диктору: для этого нужен GTK 4.14 или новее";

// The thin bar along the window's top edge while a load takes long.
inline constexpr std::string_view loading_bar_name = "Загрузка страницы";
// The popover that holds the whole menu bar (Linux).
inline constexpr std::string_view menu_popover_name = "Меню";

}  // namespace velvinor::shell
