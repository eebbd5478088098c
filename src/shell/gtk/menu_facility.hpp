// The menu facility of the Linux backend. It keeps the bar as a plain tree
// while the program builds it, and turns the finished bar into a
// GMenuModel with a GSimpleActionGroup, which the toolkit side presents.
// GIO only: this file is part of the executable that does not load GTK.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.hpp"
#include "shell/result.hpp"

namespace velvinor::gtk {

namespace detail {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using OwnedGObject = std::unique_ptr<T, GObjectUnref>;

}  // namespace detail

// The toolkit accelerator for a shortcut string such as "Cmd+Shift+=":
// "<Primary><Shift>equal". Modifiers: Cmd (also Command, CmdOrCtrl,
// CommandOrControl) is the primary modifier, Shift, and Alt (also Option).
// Ctrl is refused, since here it is the very key that Cmd stands for. The
// key is one letter, digit or unshifted punctuation key, or a named key
// (F1-F24, Enter, Escape, Tab, Space, Backspace, Delete, Insert, Home, End,
// PageUp, PageDown, Up, Down, Left, Right). A printable key needs Cmd or Alt,
// because a menu shortcut is taken before the page sees the key and would
// otherwise swallow typing. Anything else is refused rather than guessed.
Result<std::string> accelerator_from_shortcut(std::string_view shortcut);

// The system actions that standard items stand for.
enum class StandardAction {
    about,
    services,
    hide,
    hide_others,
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

// False for the actions that have no counterpart on this desktop (the
// Services submenu, Hide Others): their items stay in the bar, so that the
// bar has the same shape everywhere, but they are not shown.
bool is_shown_on_this_desktop(StandardAction action);

// What standard items do when chosen; the toolkit side implements it. Main
// thread. Each does nothing when there is no window to act on.
class StandardActions {
public:
    virtual ~StandardActions() = default;

    virtual void about() = 0;
    // Takes the application's windows out of sight (they are minimised).
    virtual void hide() = 0;
    virtual void quit() = 0;
    virtual void close_window() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void select_all() = 0;
    virtual void toggle_fullscreen() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
};

// Every node of a bar made by GioMenuFacility. A node sits in at most one
// submenu, and once its bar is materialized it no longer changes shape.
class GioMenuNode : public shell::MenuNode {
public:
    bool has_parent() const { return has_parent_; }
    bool materialized() const { return materialized_; }

private:
    friend class GioMenuFacility;
    friend class Materializer;
    bool has_parent_ = false;
    bool materialized_ = false;
};

class SubmenuNode final : public GioMenuNode {
public:
    SubmenuNode(std::string title, std::optional<std::string> system_id, bool is_bar = false);

    shell::MenuEntryKind kind() const override { return shell::MenuEntryKind::submenu; }

    const std::string& title() const { return title_; }
    // The role by which the bar registers this submenu with the desktop
    // (windows_menu_id, help_menu_id); no role when empty.
    const std::optional<std::string>& system_id() const { return system_id_; }
    // The bar itself is a submenu without a title of its own.
    bool is_bar() const { return is_bar_; }
    const std::vector<std::shared_ptr<GioMenuNode>>& children() const { return children_; }

private:
    friend class GioMenuFacility;
    std::string title_;
    std::optional<std::string> system_id_;
    bool is_bar_;
    std::vector<std::shared_ptr<GioMenuNode>> children_;
};

class ItemNode : public GioMenuNode {
public:
    // `accelerator` is the converted shortcut of `item`, if it has one.
    ItemNode(shell::MenuItemSpec item, std::optional<std::string> accelerator);

    shell::MenuEntryKind kind() const override { return shell::MenuEntryKind::plain; }

    const shell::MenuItemSpec& item() const { return item_; }
    const std::optional<std::string>& accelerator() const { return accelerator_; }

private:
    shell::MenuItemSpec item_;
    std::optional<std::string> accelerator_;
};

class CheckItemNode final : public ItemNode {
public:
    CheckItemNode(shell::MenuItemSpec item, std::optional<std::string> accelerator, bool checked);

    shell::MenuEntryKind kind() const override { return shell::MenuEntryKind::check; }

    // The mark: the state of the item's action once the bar is materialized.
    bool checked() const;

private:
    friend class GioMenuFacility;
    friend class Materializer;
    bool checked_;
    // Set when the bar is materialized; from then on the mark lives in the
    // action's state, which the menu draws.
    detail::OwnedGObject<GSimpleAction> action_;
};

// When a menu key is taken: before the page sees it, or only when neither
// the page nor the web view's own key bindings have used it.
enum class KeyOrder { before_page, after_page };

class StandardItemNode final : public GioMenuNode {
public:
    StandardItemNode(StandardAction action, std::string title, std::optional<std::string> accelerator,
                     KeyOrder key_order);

    shell::MenuEntryKind kind() const override { return shell::MenuEntryKind::standard; }

    StandardAction action() const { return action_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& accelerator() const { return accelerator_; }
    KeyOrder key_order() const { return key_order_; }

private:
    StandardAction action_;
    std::string title_;
    std::optional<std::string> accelerator_;
    KeyOrder key_order_;
};

class SeparatorNode final : public GioMenuNode {
public:
    shell::MenuEntryKind kind() const override { return shell::MenuEntryKind::separator; }
};

inline constexpr char windows_menu_id[] = "windows-menu";
inline constexpr char help_menu_id[] = "help-menu";

class GioMenuFacility final : public shell::MenuFacility {
public:
    // `product_name` titles the application submenu and its About, Hide and
    // Quit items.
    explicit GioMenuFacility(std::string product_name);

    Result<shell::MenuRef> standard_menu_bar() override;
    Result<std::vector<shell::MenuRef>> entries(const shell::MenuRef& menu) override;
    Result<std::string> title(const shell::MenuRef& submenu) override;
    Status set_title(const shell::MenuRef& submenu, std::string_view title) override;
    Result<shell::MenuRef> create_item(const shell::MenuItemSpec& item) override;
    Result<shell::MenuRef> create_check_item(const shell::MenuItemSpec& item, bool checked) override;
    Status insert(const shell::MenuRef& submenu, std::size_t position, const shell::MenuRef& entry) override;
    Status append(const shell::MenuRef& submenu, const shell::MenuRef& entry) override;
    Status set_checked(const shell::MenuRef& check_item, bool checked) override;

private:
    std::string product_name_;
};

// The prefix under which the toolkit side inserts MaterializedMenu::actions;
// the model's items name their actions as "app.<name>".
inline constexpr char menu_action_prefix[] = "app";

// A key that chooses an item without opening the menu.
struct MenuShortcut {
    std::string action;  // name in MaterializedMenu::actions, without prefix
    std::string accelerator;
    KeyOrder order;
};

struct MaterializedMenu {
    // Top level: one item per shown submenu of the bar (or per item that
    // sits directly in the bar; separators there are dropped). Inside a
    // submenu, separators become section boundaries.
    detail::OwnedGObject<GMenu> model;
    detail::OwnedGObject<GSimpleActionGroup> actions;
    // The keys of all shown items that have one, each once. Every such item
    // also carries its accelerator in its "accel" attribute, so the menu
    // shows it.
    std::vector<MenuShortcut> shortcuts;
};

using MenuEventCallback = std::function<void(const shell::MenuEvent& event)>;

// Turns a finished bar of GioMenuFacility into a model and its actions.
// Plain items become stateless actions named after their ids (items that
// share an id share the action); a check item becomes a boolean stateful
// action whose state is flipped before `on_event` runs; a standard item
// calls `standard`. Fails, changing nothing, when the bar is not a finished
// bar of this facility, was materialized before, two entries claim one
// action name or one accelerator is given to two actions. The callbacks are
// held by the actions. Main thread.
Result<MaterializedMenu> materialize(const shell::MenuRef& bar, MenuEventCallback on_event,
                                     std::shared_ptr<StandardActions> standard);

}  // namespace velvinor::gtk
