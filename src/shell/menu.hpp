#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace velvinor::shell {

enum class MenuEntryKind { plain, check, submenu, standard, separator };

// A menu entry owned by the menu facility. The program holds these only
// while it builds the bar, and the one check item it keeps for its mark.
class MenuNode {
public:
    virtual ~MenuNode() = default;
    virtual MenuEntryKind kind() const = 0;
};

using MenuRef = std::shared_ptr<MenuNode>;

struct MenuItemSpec {
    std::string id;
    std::string title;
    bool enabled = true;
    // "Cmd+Shift+=": modifiers and one key joined by "+"; "Cmd" is the
    // platform's primary modifier.
    std::optional<std::string> shortcut;
};

// Builds and edits menus. Main thread only. Every operation can fail; a
// failure says why.
class MenuFacility {
public:
    virtual ~MenuFacility() = default;

    // The platform's standard bar: application, File, Edit, View (holding
    // only the full-screen toggle), Window and Help submenus.
    virtual Result<MenuRef> standard_menu_bar() = 0;

    // Top-level entries of a bar or the entries of a submenu, in order.
    virtual Result<std::vector<MenuRef>> entries(const MenuRef& menu) = 0;

    virtual Result<std::string> title(const MenuRef& submenu) = 0;
    virtual Status set_title(const MenuRef& submenu, std::string_view title) = 0;

    virtual Result<MenuRef> create_item(const MenuItemSpec& spec) = 0;
    virtual Result<MenuRef> create_check_item(const MenuItemSpec& spec, bool checked) = 0;

    // Inserts at `position`, counted from zero.
    virtual Status insert(const MenuRef& submenu, std::size_t position, const MenuRef& entry) = 0;
    virtual Status append(const MenuRef& submenu, const MenuRef& entry) = 0;

    virtual Status set_checked(const MenuRef& check_item, bool checked) = 0;
};

// A choice of a plain or check item. For a check item the facility has
// already flipped its mark.
struct MenuEvent {
    std::string id;
};

}  // namespace velvinor::shell
