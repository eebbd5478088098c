#include "shell/gtk/gio/menu_model.hpp"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velvinor::gtk {

namespace {

using shell::KeyOrder;
using shell::StandardAction;

// GDK's names for the keys whose name differs from the grammar's spelling;
// every other key (letters, digits, F1 to F24, Escape, Home...) has the same
// name in both.
constexpr std::pair<std::string_view, std::string_view> gdk_key_names[] = {
    {"Enter", "Return"}, {"Space", "space"}, {"Backspace", "BackSpace"}, {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"}, {"+", "plus"}, {"=", "equal"}, {"-", "minus"}, {",", "comma"},
    {".", "period"}, {"/", "slash"}, {";", "semicolon"}, {"'", "apostrophe"}, {"[", "bracketleft"},
    {"]", "bracketright"}, {"\\", "backslash"}, {"`", "grave"},
};

std::string keyval_name(const std::string& key) {
    for (const auto& [spelling, keyval] : gdk_key_names) {
        if (spelling == key) return std::string(keyval);
    }
    return key;
}

// Menu labels are read with mnemonics; a title's own underscores must stay.
std::string escape_mnemonics(std::string_view title) {
    std::string escaped;
    for (char c : title) {
        if (c == '_') escaped += '_';
        escaped += c;
    }
    return escaped;
}

std::string standard_action_id(StandardAction action) {
    return "standard-" + std::string(shell::standard_action_name(action));
}

// What each shown standard item calls. Services, Hide Others and Show All
// are never given an action: is_shown_on_this_desktop leaves them out.
constexpr std::pair<StandardAction, void (StandardActions::*)()> performers[] = {
    {StandardAction::about, &StandardActions::about},
    {StandardAction::hide, &StandardActions::hide},
    {StandardAction::quit, &StandardActions::quit},
    {StandardAction::close_window, &StandardActions::close_window},
    {StandardAction::undo, &StandardActions::undo},
    {StandardAction::redo, &StandardActions::redo},
    {StandardAction::cut, &StandardActions::cut},
    {StandardAction::copy, &StandardActions::copy},
    {StandardAction::paste, &StandardActions::paste},
    {StandardAction::select_all, &StandardActions::select_all},
    {StandardAction::toggle_fullscreen, &StandardActions::toggle_fullscreen},
    {StandardAction::minimize, &StandardActions::minimize},
    {StandardAction::toggle_maximize, &StandardActions::toggle_maximize},
};

void perform(StandardActions& actions, StandardAction action) {
    for (const auto& [known, call] : performers) {
        if (known == action) (actions.*call)();
    }
}

bool action_state(GSimpleAction* action) {
    GVariant* state = g_action_get_state(G_ACTION(action));
    const bool value = g_variant_get_boolean(state);
    g_variant_unref(state);
    return value;
}

// A check item's mark once the bar is installed: the action's state, which
// the menu draws.
class ActionMark final : public shell::CheckMark {
public:
    explicit ActionMark(GSimpleAction* action) : action_(GObjectPtr<GSimpleAction>::ref(action)) {}
    bool get() const override { return action_state(action_.get()); }
    void set(bool checked) override { g_simple_action_set_state(action_.get(), g_variant_new_boolean(checked)); }

private:
    GObjectPtr<GSimpleAction> action_;
};

struct Dispatch {
    MenuEventCallback on_event;
    std::shared_ptr<StandardActions> standard;
};

// Held by one action's signal connection, released with it.
struct ActionBinding {
    std::shared_ptr<Dispatch> dispatch;
    std::string id;
    std::optional<StandardAction> standard;
    bool check = false;
};

void delete_binding(gpointer data, GClosure*) { delete static_cast<ActionBinding*>(data); }

void on_action_activate(GSimpleAction* action, GVariant*, gpointer data) {
    auto* binding = static_cast<ActionBinding*>(data);
    // Keep the callbacks alive even if the handler drops the action group.
    std::shared_ptr<Dispatch> dispatch = binding->dispatch;
    if (binding->standard) {
        if (dispatch->standard) perform(*dispatch->standard, *binding->standard);
        return;
    }
    std::string id = binding->id;
    // The handler reads the new mark as the user's choice.
    if (binding->check) g_simple_action_set_state(action, g_variant_new_boolean(!action_state(action)));
    if (dispatch->on_event) dispatch->on_event(shell::MenuEvent{std::move(id)});
}

void connect(GSimpleAction* action, ActionBinding* binding) {
    g_signal_connect_data(action, "activate", G_CALLBACK(on_action_activate), binding, delete_binding,
                          GConnectFlags{});
}

// Builds the model in one pass and commits nothing to the tree until every
// check has passed, so a refused bar stays as it was.
class Materializer {
public:
    explicit Materializer(std::shared_ptr<Dispatch> dispatch)
        : dispatch_(std::move(dispatch)), actions_(GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new())) {}

    Result<MaterializedMenu> run(shell::SubmenuNode& bar) {
        auto top = GObjectPtr<GMenu>::adopt(g_menu_new());
        // The top level stays a flat list of submenus, as a bar is; a
        // separator has no place there.
        for (const auto& child : bar.children()) {
            if (child->kind() == shell::MenuEntryKind::separator) continue;
            auto item = make_item(*child);
            if (!item) return item.error();
            if (item.value()) g_menu_append_item(top.get(), item.value().get());
        }
        for (auto& [node, action] : check_actions_) node->attach_mark(std::make_shared<ActionMark>(action));
        shell::MenuTree::seal(bar);
        return MaterializedMenu{std::move(top), std::move(actions_), std::move(shortcuts_)};
    }

private:
    enum class ActionKind { plain, check, standard };

    struct Known {
        ActionKind kind;
        GSimpleAction* action;  // owned by actions_
    };

    // Fills `menu` with the sections of `submenu`; separators start a new
    // section, and an empty section (two separators in a row, or a run of
    // items that this desktop does not show) leaves no trace.
    Status fill(const shell::SubmenuNode& submenu, GMenu* menu) {
        auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
        auto flush = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return;
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
            section = GObjectPtr<GMenu>::adopt(g_menu_new());
        };
        for (const auto& child : submenu.children()) {
            if (child->kind() == shell::MenuEntryKind::separator) {
                flush();
                continue;
            }
            auto item = make_item(*child);
            if (!item) return item.error();
            if (item.value()) g_menu_append_item(section.get(), item.value().get());
        }
        flush();
        return {};
    }

    // The model item of one entry; null when this desktop does not show it.
    Result<GObjectPtr<GMenuItem>> make_item(shell::MenuTreeNode& node) {
        using Item = GObjectPtr<GMenuItem>;
        if (auto* submenu = dynamic_cast<shell::SubmenuNode*>(&node)) {
            auto inner = GObjectPtr<GMenu>::adopt(g_menu_new());
            if (Status built = fill(*submenu, inner.get()); !built) return built.error();
            // A submenu with nothing to choose (Help, until it has entries)
            // would open an empty popover.
            if (g_menu_model_get_n_items(G_MENU_MODEL(inner.get())) == 0) return Item();
            return Item::adopt(
                g_menu_item_new_submenu(escape_mnemonics(submenu->title()).c_str(), G_MENU_MODEL(inner.get())));
        }
        if (auto* standard = dynamic_cast<shell::StandardItemNode*>(&node)) {
            if (!is_shown_on_this_desktop(standard->action())) return Item();
            std::string name = standard_action_id(standard->action());
            auto action = claim(name, ActionKind::standard, false);
            if (!action) return action.error();
            if (action.value()) connect(action.value(), new ActionBinding{dispatch_, name, standard->action(), false});
            return described_item(standard->title(), name, standard->shortcut(), standard->key_order());
        }
        auto* node_item = dynamic_cast<shell::ItemNode*>(&node);
        if (!node_item) return make_error("the menu holds an entry of an unknown kind");
        auto* check = dynamic_cast<shell::CheckItemNode*>(node_item);
        const shell::MenuItemSpec& item = node_item->item();
        auto action = claim(item.id, check ? ActionKind::check : ActionKind::plain, check ? check->checked() : false);
        if (!action) return action.error();
        if (action.value()) {
            connect(action.value(), new ActionBinding{dispatch_, item.id, std::nullopt, check != nullptr});
            g_simple_action_set_enabled(action.value(), item.enabled);
            if (check) check_actions_.emplace_back(check, action.value());
        } else if (item.enabled) {
            // Items that share an id share one action: one enabled item enables it.
            g_simple_action_set_enabled(known_[item.id].action, TRUE);
        }
        // The program's keys are its own, also when the page would use them.
        return described_item(item.title, item.id, node_item->shortcut(), KeyOrder::before_page);
    }

    // A new action of that name, or null when a plain item or a standard
    // item of the same name already made it.
    Result<GSimpleAction*> claim(const std::string& name, ActionKind kind, bool checked) {
        if (auto found = known_.find(name); found != known_.end()) {
            if (found->second.kind == kind && kind != ActionKind::check) return static_cast<GSimpleAction*>(nullptr);
            return make_error("two menu entries claim the id \"" + name + "\"");
        }
        GSimpleAction* action = kind == ActionKind::check
                                    ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(checked))
                                    : g_simple_action_new(name.c_str(), nullptr);
        g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));
        g_object_unref(action);
        known_.emplace(name, Known{kind, action});
        return action;
    }

    Result<GObjectPtr<GMenuItem>> described_item(const std::string& title, const std::string& action,
                                                 const std::optional<shell::Shortcut>& shortcut, KeyOrder order) {
        std::string detailed = std::string(menu_action_prefix) + "." + action;
        auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(escape_mnemonics(title).c_str(), detailed.c_str()));
        if (shortcut) {
            const std::string accelerator = accelerator_for(*shortcut);
            g_menu_item_set_attribute(item.get(), "accel", "s", accelerator.c_str());
            if (Status added = add_shortcut(action, accelerator, order); !added) return added.error();
        }
        return item;
    }

    Status add_shortcut(const std::string& action, const std::string& accelerator, KeyOrder order) {
        auto [found, inserted] = accelerator_owner_.emplace(accelerator, action);
        if (!inserted) {
            if (found->second == action) return {};
            return make_error("the shortcut " + accelerator + " is given to both \"" + found->second + "\" and \"" +
                              action + "\"");
        }
        shortcuts_.push_back(MenuShortcut{action, accelerator, order});
        return {};
    }

    std::shared_ptr<Dispatch> dispatch_;
    GObjectPtr<GSimpleActionGroup> actions_;
    std::map<std::string, Known> known_;
    std::map<std::string, std::string> accelerator_owner_;
    std::vector<std::pair<shell::CheckItemNode*, GSimpleAction*>> check_actions_;
    std::vector<MenuShortcut> shortcuts_;
};

}  // namespace

std::string accelerator_for(const shell::Shortcut& shortcut) {
    std::string accelerator;
    if (shortcut.primary) accelerator += "<Primary>";
    if (shortcut.shift) accelerator += "<Shift>";
    if (shortcut.alt) accelerator += "<Alt>";
    accelerator += keyval_name(shortcut.key);
    return accelerator;
}

bool is_shown_on_this_desktop(StandardAction action) {
    return action != StandardAction::services && action != StandardAction::hide_others &&
           action != StandardAction::show_all;
}

Result<MaterializedMenu> materialize(const shell::MenuRef& bar_ref, MenuEventCallback on_event,
                                     std::shared_ptr<StandardActions> standard) {
    auto bar = shell::MenuTree::bar_to_install(bar_ref);
    if (!bar) return bar.error();
    auto dispatch = std::make_shared<Dispatch>(Dispatch{std::move(on_event), std::move(standard)});
    return Materializer(std::move(dispatch)).run(*bar.value());
}

}  // namespace velvinor::gtk
