// The menu bar as a plain tree, the same on every desktop: the standard bar,
// the program's edits to it, and the checks that keep it a proper bar. A
// backend reads the finished tree once and turns it into its toolkit's menu
// (a GMenuModel with actions, an NSMenu); from then on the tree no longer
// changes shape, and a check item's mark lives in the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.hpp"
#include "util/result.hpp"
#include "host/menu_words.hpp"
#include "host/shortcut.hpp"

namespace velvinor::shell {

// A name for each action: "about", "hide-others", "toggle-fullscreen".
std::string_view standard_action_name(StandardAction action);

// When a menu key is taken: before the page sees it, or only when neither
// the page nor the web view's own key bindings have used it.
enum class KeyOrder { before_page, after_page };

// What a submenu is to the desktop, beyond its title.
enum class SubmenuRole { none, windows, help };

// Every node of a tree made by MenuTree. A node sits in at most one submenu;
// once its bar is installed it no longer changes shape.
class MenuTreeNode : public MenuNode {
public:
    bool has_parent() const { return has_parent_; }
    bool installed() const { return installed_; }

private:
    friend class MenuTree;
    bool has_parent_ = false;
    bool installed_ = false;
};

class SubmenuNode final : public MenuTreeNode {
public:
    SubmenuNode(std::string title, SubmenuRole role, bool is_bar = false);

    MenuEntryKind kind() const override { return MenuEntryKind::submenu; }

    const std::string& title() const { return title_; }
    SubmenuRole role() const { return role_; }
    // The bar itself is a submenu without a title of its own.
    bool is_bar() const { return is_bar_; }
    const std::vector<std::shared_ptr<MenuTreeNode>>& children() const { return children_; }

private:
    friend class MenuTree;
    std::string title_;
    SubmenuRole role_;
    bool is_bar_;
    std::vector<std::shared_ptr<MenuTreeNode>> children_;
};

class ItemNode : public MenuTreeNode {
public:
    // `shortcut` is the parsed shortcut of `item`, if it has one.
    ItemNode(MenuItemSpec item, std::optional<Shortcut> shortcut);

    MenuEntryKind kind() const override { return MenuEntryKind::plain; }

    const MenuItemSpec& item() const { return item_; }
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }

private:
    MenuItemSpec item_;
    std::optional<Shortcut> shortcut_;
};

// Where an installed check item's mark lives: the toolkit flips it when the
// user chooses the item, so the tree reads and writes it there.
class CheckMark {
public:
    virtual ~CheckMark() = default;
    virtual bool get() const = 0;
    virtual void set(bool checked) = 0;
};

class CheckItemNode final : public ItemNode {
public:
    CheckItemNode(MenuItemSpec item, std::optional<Shortcut> shortcut, bool checked);

    MenuEntryKind kind() const override { return MenuEntryKind::check; }

    bool checked() const { return mark_ ? mark_->get() : checked_; }
    void set_checked(bool checked);
    // The backend, while it installs the bar: from now on the mark is
    // `mark`, which starts out as checked() was.
    void attach_mark(std::shared_ptr<CheckMark> mark) { mark_ = std::move(mark); }

private:
    bool checked_;
    std::shared_ptr<CheckMark> mark_;
};

class StandardItemNode final : public MenuTreeNode {
public:
    StandardItemNode(StandardAction action, std::string title, std::optional<Shortcut> shortcut, KeyOrder key_order);

    MenuEntryKind kind() const override { return MenuEntryKind::standard; }

    StandardAction action() const { return action_; }
    const std::string& title() const { return title_; }
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }
    KeyOrder key_order() const { return key_order_; }

private:
    StandardAction action_;
    std::string title_;
    std::optional<Shortcut> shortcut_;
    KeyOrder key_order_;
};

class SeparatorNode final : public MenuTreeNode {
public:
    MenuEntryKind kind() const override { return MenuEntryKind::separator; }
};

// The menu facility over the tree. Main thread only.
class MenuTree final : public MenuFacility {
public:
    // `product_name` titles the application submenu and its About, Hide and
    // Quit items; every other word is menu_words.hpp's.
    explicit MenuTree(std::string product_name);

    // The application submenu (About, Services, Hide, Hide Others, Show
    // All, Quit), File (Close Window), Edit (Undo, Redo, Cut, Copy, Paste,
    // Select All), View (Full Screen), Window (Minimize, Maximize, Close
    // Window) and Help, with the usual keys. The editing keys go to the page
    // first, as in a browser, so that its own editors keep them. A backend
    // leaves out what its desktop has no counterpart for, and may give the
    // standard items its desktop's own words and keys.
    Result<MenuRef> standard_menu_bar() override;
    Result<std::vector<MenuRef>> entries(const MenuRef& menu) override;
    Result<std::string> title(const MenuRef& submenu) override;
    Status set_title(const MenuRef& submenu, std::string_view title) override;
    Result<MenuRef> create_item(const MenuItemSpec& item) override;
    Result<MenuRef> create_check_item(const MenuItemSpec& item, bool checked) override;
    Status insert(const MenuRef& submenu, std::size_t position, const MenuRef& entry) override;
    Status append(const MenuRef& submenu, const MenuRef& entry) override;
    Status set_checked(const MenuRef& check_item, bool checked) override;

    // The bar a backend may install: a whole bar made by a MenuTree, not
    // installed before. Fails, saying why, for anything else.
    static Result<std::shared_ptr<SubmenuNode>> bar_to_install(const MenuRef& bar);
    // The backend has installed `bar`: nothing of it changes shape any more.
    static void seal(SubmenuNode& bar);

private:
    std::string product_name_;
};

}  // namespace velvinor::shell
