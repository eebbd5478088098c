#include "shell/gtk/menu_facility.hpp"

#include <array>
#include <cctype>
#include <map>
#include <utility>

namespace velvinor::gtk {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

struct NamedKey {
    std::string_view name;  // lower case
    std::string_view keyval;
};

constexpr std::array named_keys{
    NamedKey{"enter", "Return"},     NamedKey{"return", "Return"},   NamedKey{"escape", "Escape"},
    NamedKey{"esc", "Escape"},       NamedKey{"tab", "Tab"},         NamedKey{"space", "space"},
    NamedKey{"backspace", "BackSpace"}, NamedKey{"delete", "Delete"}, NamedKey{"insert", "Insert"},
    NamedKey{"home", "Home"},        NamedKey{"end", "End"},         NamedKey{"pageup", "Page_Up"},
    NamedKey{"pagedown", "Page_Down"}, NamedKey{"up", "Up"},         NamedKey{"down", "Down"},
    NamedKey{"left", "Left"},        NamedKey{"right", "Right"},
};

// The unshifted punctuation keys of the common layouts. Shifted symbols
// ("!", "+" as Shift+=) are left out on purpose: which key makes them
// depends on the layout.
struct PunctuationKey {
    char symbol;
    std::string_view keyval;
};

constexpr std::array punctuation_keys{
    PunctuationKey{'=', "equal"},      PunctuationKey{'-', "minus"},      PunctuationKey{',', "comma"},
    PunctuationKey{'.', "period"},     PunctuationKey{'/', "slash"},      PunctuationKey{';', "semicolon"},
    PunctuationKey{'\'', "apostrophe"}, PunctuationKey{'[', "bracketleft"}, PunctuationKey{']', "bracketright"},
    PunctuationKey{'\\', "backslash"}, PunctuationKey{'`', "grave"},
};

struct Key {
    std::string keyval;
    bool printable;
};

std::optional<Key> key_from_token(std::string_view token) {
    if (token.size() == 1) {
        unsigned char c = static_cast<unsigned char>(token[0]);
        if (std::isalpha(c)) return Key{std::string(1, static_cast<char>(std::tolower(c))), true};
        if (std::isdigit(c)) return Key{std::string(token), true};
        for (const PunctuationKey& key : punctuation_keys) {
            if (key.symbol == token[0]) return Key{std::string(key.keyval), true};
        }
        return std::nullopt;
    }
    std::string lower = ascii_lower(token);
    for (const NamedKey& key : named_keys) {
        if (key.name == lower) return Key{std::string(key.keyval), key.keyval == "space"};
    }
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        int number = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return std::nullopt;
            number = number * 10 + (lower[i] - '0');
        }
        if (lower[1] != '0' && number >= 1 && number <= 24) return Key{"F" + std::to_string(number), false};
    }
    return std::nullopt;
}

Error shortcut_error(std::string_view shortcut, std::string_view why) {
    return make_error("cannot use the shortcut \"" + std::string(shortcut) + "\": " + std::string(why));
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

std::shared_ptr<GioMenuNode> as_node(const shell::MenuRef& ref) {
    return std::dynamic_pointer_cast<GioMenuNode>(ref);
}

Result<std::shared_ptr<SubmenuNode>> as_submenu(const shell::MenuRef& ref) {
    if (!ref) return make_error("no menu given");
    auto submenu = std::dynamic_pointer_cast<SubmenuNode>(ref);
    if (!submenu) {
        if (!as_node(ref)) return make_error("the menu was not made by this menu facility");
        return make_error("the entry is not a submenu");
    }
    return submenu;
}

Error installed_error() { return make_error("the menu bar is already installed and can no longer change"); }

// Action names double as menu item ids; GIO accepts only these characters.
bool is_action_name(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '.') return false;
    }
    return true;
}

Result<std::optional<std::string>> checked_accelerator(const shell::MenuItemSpec& item) {
    if (!is_action_name(item.id)) {
        return make_error("the menu item id \"" + item.id +
                          "\" is not usable here: use letters, digits, '-' and '.' only");
    }
    if (!item.shortcut) return std::optional<std::string>{};
    auto accelerator = accelerator_from_shortcut(*item.shortcut);
    if (!accelerator) return accelerator.error();
    return std::optional<std::string>(std::move(accelerator).value());
}

// Whether `inner` is `outer` or lies somewhere inside it.
bool contains(const GioMenuNode& outer, const GioMenuNode& inner) {
    if (&outer == &inner) return true;
    auto* submenu = dynamic_cast<const SubmenuNode*>(&outer);
    if (!submenu) return false;
    for (const auto& child : submenu->children()) {
        if (contains(*child, inner)) return true;
    }
    return false;
}

std::string_view standard_action_name(StandardAction action) {
    switch (action) {
    case StandardAction::about: return "standard-about";
    case StandardAction::services: return "standard-services";
    case StandardAction::hide: return "standard-hide";
    case StandardAction::hide_others: return "standard-hide-others";
    case StandardAction::quit: return "standard-quit";
    case StandardAction::close_window: return "standard-close-window";
    case StandardAction::undo: return "standard-undo";
    case StandardAction::redo: return "standard-redo";
    case StandardAction::cut: return "standard-cut";
    case StandardAction::copy: return "standard-copy";
    case StandardAction::paste: return "standard-paste";
    case StandardAction::select_all: return "standard-select-all";
    case StandardAction::toggle_fullscreen: return "standard-toggle-fullscreen";
    case StandardAction::minimize: return "standard-minimize";
    case StandardAction::toggle_maximize: return "standard-toggle-maximize";
    }
    return "standard-unknown";
}

void perform(StandardActions& actions, StandardAction action) {
    switch (action) {
    case StandardAction::about: actions.about(); return;
    case StandardAction::hide: actions.hide(); return;
    case StandardAction::quit: actions.quit(); return;
    case StandardAction::close_window: actions.close_window(); return;
    case StandardAction::undo: actions.undo(); return;
    case StandardAction::redo: actions.redo(); return;
    case StandardAction::cut: actions.cut(); return;
    case StandardAction::copy: actions.copy(); return;
    case StandardAction::paste: actions.paste(); return;
    case StandardAction::select_all: actions.select_all(); return;
    case StandardAction::toggle_fullscreen: actions.toggle_fullscreen(); return;
    case StandardAction::minimize: actions.minimize(); return;
    case StandardAction::toggle_maximize: actions.toggle_maximize(); return;
    case StandardAction::services:
    case StandardAction::hide_others:
        // Never given an action: is_shown_on_this_desktop leaves them out.
        return;
    }
}

}  // namespace

Result<std::string> accelerator_from_shortcut(std::string_view shortcut) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = shortcut.find('+', start);
        if (plus == std::string_view::npos) {
            tokens.push_back(shortcut.substr(start));
            break;
        }
        tokens.push_back(shortcut.substr(start, plus - start));
        start = plus + 1;
    }
    // "Cmd++" names the plus key: the last "+" is the key, not a joint.
    if (tokens.size() >= 3 && tokens[tokens.size() - 1].empty() && tokens[tokens.size() - 2].empty()) {
        tokens.pop_back();
        tokens.back() = "+";
    }
    if (shortcut.empty() || tokens.back().empty()) return shortcut_error(shortcut, "it names no key");

    bool primary = false;
    bool shift = false;
    bool alt = false;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        std::string modifier = ascii_lower(tokens[i]);
        bool* flag = nullptr;
        if (modifier == "cmd" || modifier == "command" || modifier == "cmdorctrl" ||
            modifier == "commandorcontrol") {
            flag = &primary;
        } else if (modifier == "shift") {
            flag = &shift;
        } else if (modifier == "alt" || modifier == "option") {
            flag = &alt;
        } else if (modifier == "ctrl" || modifier == "control") {
            return shortcut_error(shortcut, "Ctrl is the key that Cmd stands for here; write Cmd");
        } else {
            return shortcut_error(shortcut, "\"" + std::string(tokens[i]) + "\" is not a modifier");
        }
        if (*flag) return shortcut_error(shortcut, "a modifier is given twice");
        *flag = true;
    }

    std::optional<Key> key;
    if (tokens.back() == "+") {
        key = Key{"plus", true};
    } else {
        key = key_from_token(tokens.back());
    }
    if (!key) return shortcut_error(shortcut, "\"" + std::string(tokens.back()) + "\" is not a key this menu knows");
    if (key->printable && !primary && !alt) {
        return shortcut_error(shortcut, "a character key needs Cmd or Alt, or it would take the key from typing");
    }

    std::string accelerator;
    if (primary) accelerator += "<Primary>";
    if (shift) accelerator += "<Shift>";
    if (alt) accelerator += "<Alt>";
    accelerator += key->keyval;
    return accelerator;
}

bool is_shown_on_this_desktop(StandardAction action) {
    return action != StandardAction::services && action != StandardAction::hide_others;
}

SubmenuNode::SubmenuNode(std::string title, std::optional<std::string> system_id, bool is_bar)
    : title_(std::move(title)), system_id_(std::move(system_id)), is_bar_(is_bar) {}

ItemNode::ItemNode(shell::MenuItemSpec item, std::optional<std::string> accelerator)
    : item_(std::move(item)), accelerator_(std::move(accelerator)) {}

CheckItemNode::CheckItemNode(shell::MenuItemSpec item, std::optional<std::string> accelerator, bool checked)
    : ItemNode(std::move(item), std::move(accelerator)), checked_(checked) {}

bool CheckItemNode::checked() const {
    if (!action_) return checked_;
    GVariant* state = g_action_get_state(G_ACTION(action_.get()));
    bool value = g_variant_get_boolean(state);
    g_variant_unref(state);
    return value;
}

StandardItemNode::StandardItemNode(StandardAction action, std::string title, std::optional<std::string> accelerator,
                                   KeyOrder key_order)
    : action_(action), title_(std::move(title)), accelerator_(std::move(accelerator)), key_order_(key_order) {}

GioMenuFacility::GioMenuFacility(std::string product_name) : product_name_(std::move(product_name)) {}

Result<shell::MenuRef> GioMenuFacility::standard_menu_bar() {
    // The usual keys of Linux desktops. Minimise and maximise get none: no
    // application-level key is common for them here (the window manager owns
    // Super+Down/Up), and a Ctrl key would be taken from the page.
    struct Entry {
        std::optional<StandardAction> action;  // none: separator
        std::string title;
        std::optional<std::string> accelerator = std::nullopt;
        KeyOrder key_order = KeyOrder::before_page;
    };
    auto submenu = [](std::string title, std::optional<std::string> system_id, std::vector<Entry> entries) {
        auto node = std::make_shared<SubmenuNode>(std::move(title), std::move(system_id));
        for (Entry& entry : entries) {
            std::shared_ptr<GioMenuNode> child;
            if (entry.action) {
                child = std::make_shared<StandardItemNode>(*entry.action, std::move(entry.title),
                                                           std::move(entry.accelerator), entry.key_order);
            } else {
                child = std::make_shared<SeparatorNode>();
            }
            child->has_parent_ = true;
            node->children_.push_back(std::move(child));
        }
        return node;
    };
    const Entry separator{std::nullopt, ""};
    // The page sees the editing keys first, as it does in a browser, so that
    // its own editors keep them. The web view then cuts, copies, pastes and
    // selects all by itself (WebKitGTK 2.50) and passes on only what it left
    // alone, which includes undo and redo.
    const KeyOrder after_page = KeyOrder::after_page;

    auto bar = std::make_shared<SubmenuNode>("", std::nullopt, /*is_bar=*/true);
    std::vector<std::shared_ptr<SubmenuNode>> submenus{
        submenu(product_name_, std::nullopt,
                {
                    {StandardAction::about, "About " + product_name_},
                    separator,
                    {StandardAction::services, "Services"},
                    separator,
                    {StandardAction::hide, "Hide " + product_name_},
                    {StandardAction::hide_others, "Hide Others"},
                    separator,
                    {StandardAction::quit, "Quit " + product_name_, "<Primary>q"},
                }),
        submenu("File", std::nullopt, {{StandardAction::close_window, "Close Window", "<Primary>w"}}),
        submenu("Edit", std::nullopt,
                {
                    {StandardAction::undo, "Undo", "<Primary>z", after_page},
                    {StandardAction::redo, "Redo", "<Primary><Shift>z", after_page},
                    separator,
                    {StandardAction::cut, "Cut", "<Primary>x", after_page},
                    {StandardAction::copy, "Copy", "<Primary>c", after_page},
                    {StandardAction::paste, "Paste", "<Primary>v", after_page},
                    {StandardAction::select_all, "Select All", "<Primary>a", after_page},
                }),
        submenu("View", std::nullopt, {{StandardAction::toggle_fullscreen, "Full Screen", "F11"}}),
        submenu("Window", std::string(windows_menu_id),
                {
                    {StandardAction::minimize, "Minimize"},
                    {StandardAction::toggle_maximize, "Maximize"},
                    separator,
                    {StandardAction::close_window, "Close Window", "<Primary>w"},
                }),
        submenu("Help", std::string(help_menu_id), {}),
    };
    for (auto& node : submenus) {
        node->has_parent_ = true;
        bar->children_.push_back(std::move(node));
    }
    return shell::MenuRef(std::move(bar));
}

Result<std::vector<shell::MenuRef>> GioMenuFacility::entries(const shell::MenuRef& menu) {
    auto submenu = as_submenu(menu);
    if (!submenu) return submenu.error();
    std::vector<shell::MenuRef> list;
    list.reserve(submenu.value()->children_.size());
    for (const auto& child : submenu.value()->children_) list.push_back(child);
    return list;
}

Result<std::string> GioMenuFacility::title(const shell::MenuRef& submenu_ref) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    if (submenu.value()->is_bar_) return make_error("the menu bar has no title");
    return submenu.value()->title_;
}

Status GioMenuFacility::set_title(const shell::MenuRef& submenu_ref, std::string_view title) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    if (submenu.value()->is_bar_) return make_error("the menu bar has no title");
    if (submenu.value()->materialized_) return installed_error();
    if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) {
        return make_error("a menu title must be UTF-8 text");
    }
    submenu.value()->title_ = std::string(title);
    return {};
}

Result<shell::MenuRef> GioMenuFacility::create_item(const shell::MenuItemSpec& item) {
    auto accelerator = checked_accelerator(item);
    if (!accelerator) return accelerator.error();
    return shell::MenuRef(std::make_shared<ItemNode>(item, std::move(accelerator).value()));
}

Result<shell::MenuRef> GioMenuFacility::create_check_item(const shell::MenuItemSpec& item, bool checked) {
    auto accelerator = checked_accelerator(item);
    if (!accelerator) return accelerator.error();
    return shell::MenuRef(std::make_shared<CheckItemNode>(item, std::move(accelerator).value(), checked));
}

Status GioMenuFacility::insert(const shell::MenuRef& submenu_ref, std::size_t position, const shell::MenuRef& entry) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    auto node = as_node(entry);
    if (!node) return make_error(entry ? "the entry was not made by this menu facility" : "no entry given");
    SubmenuNode& target = *submenu.value();
    if (target.materialized_) return installed_error();
    if (node->has_parent_) return make_error("the entry is already in a menu");
    if (auto* inserted = dynamic_cast<SubmenuNode*>(node.get()); inserted && inserted->is_bar_) {
        return make_error("a menu bar cannot go into a menu");
    }
    if (contains(*node, target)) return make_error("a submenu cannot go into itself");
    if (position > target.children_.size()) {
        return make_error("position " + std::to_string(position) + " is past the end of a menu of " +
                          std::to_string(target.children_.size()) + " entries");
    }
    target.children_.insert(target.children_.begin() + static_cast<std::ptrdiff_t>(position), node);
    node->has_parent_ = true;
    return {};
}

Status GioMenuFacility::append(const shell::MenuRef& submenu_ref, const shell::MenuRef& entry) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    return insert(submenu_ref, submenu.value()->children_.size(), entry);
}

Status GioMenuFacility::set_checked(const shell::MenuRef& check_item, bool checked) {
    auto node = std::dynamic_pointer_cast<CheckItemNode>(check_item);
    if (!node) return make_error(as_node(check_item) ? "the entry is not a check item" : "the entry was not made by this menu facility");
    if (node->action_) {
        g_simple_action_set_state(node->action_.get(), g_variant_new_boolean(checked));
    } else {
        node->checked_ = checked;
    }
    return {};
}

namespace menu_actions {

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

static void delete_binding(gpointer data, GClosure*) { delete static_cast<ActionBinding*>(data); }

static void on_action_activate(GSimpleAction* action, GVariant*, gpointer data) {
    auto* binding = static_cast<ActionBinding*>(data);
    // Keep the callbacks alive even if the handler drops the action group.
    std::shared_ptr<Dispatch> dispatch = binding->dispatch;
    if (binding->standard) {
        if (dispatch->standard) perform(*dispatch->standard, *binding->standard);
        return;
    }
    std::string id = binding->id;
    if (binding->check) {
        // The handler reads the new mark as the user's choice.
        GVariant* state = g_action_get_state(G_ACTION(action));
        bool checked = g_variant_get_boolean(state);
        g_variant_unref(state);
        g_simple_action_set_state(action, g_variant_new_boolean(!checked));
    }
    if (dispatch->on_event) dispatch->on_event(shell::MenuEvent{std::move(id)});
}

}  // namespace menu_actions

using menu_actions::ActionBinding;
using menu_actions::Dispatch;

// Builds the model in one pass and commits nothing to the nodes until every
// check has passed, so a refused bar stays as it was.
class Materializer {
public:
    explicit Materializer(std::shared_ptr<Dispatch> dispatch)
        : dispatch_(std::move(dispatch)), actions_(g_simple_action_group_new()) {}

    Result<MaterializedMenu> run(const std::shared_ptr<SubmenuNode>& bar) {
        auto top = detail::OwnedGObject<GMenu>(g_menu_new());
        // The top level stays a flat list of submenus, as a bar is; a
        // separator has no place there.
        for (const auto& child : bar->children()) {
            if (child->kind() == shell::MenuEntryKind::separator) continue;
            auto item = make_item(*child);
            if (!item) return item.error();
            if (item.value()) g_menu_append_item(top.get(), item.value().get());
        }
        for (auto& [node, action] : check_actions_) node->action_.reset(G_SIMPLE_ACTION(g_object_ref(action)));
        mark_materialized(*bar);
        return MaterializedMenu{std::move(top), std::move(actions_), std::move(shortcuts_)};
    }

private:
    enum class ActionKind { plain, check, standard };

    struct Known {
        ActionKind kind;
        GSimpleAction* action;  // owned by actions_
    };

    static void mark_materialized(GioMenuNode& node) {
        node.materialized_ = true;
        if (auto* submenu = dynamic_cast<SubmenuNode*>(&node)) {
            for (const auto& child : submenu->children()) mark_materialized(*child);
        }
    }

    // Fills `menu` with the sections of `submenu`; separators start a new
    // section, and an empty section (two separators in a row, or a run of
    // items that this desktop does not show) leaves no trace.
    Status fill(const SubmenuNode& submenu, GMenu* menu) {
        auto section = detail::OwnedGObject<GMenu>(g_menu_new());
        auto flush = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return;
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
            section.reset(g_menu_new());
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
    Result<detail::OwnedGObject<GMenuItem>> make_item(GioMenuNode& node) {
        using Item = detail::OwnedGObject<GMenuItem>;
        if (auto* submenu = dynamic_cast<SubmenuNode*>(&node)) {
            auto inner = detail::OwnedGObject<GMenu>(g_menu_new());
            if (Status built = fill(*submenu, inner.get()); !built) return built.error();
            // A submenu with nothing to choose (Help, until it has entries)
            // would open an empty popover.
            if (g_menu_model_get_n_items(G_MENU_MODEL(inner.get())) == 0) return Item();
            return Item(g_menu_item_new_submenu(escape_mnemonics(submenu->title()).c_str(), G_MENU_MODEL(inner.get())));
        }
        if (auto* standard = dynamic_cast<StandardItemNode*>(&node)) {
            if (!is_shown_on_this_desktop(standard->action())) return Item();
            std::string name(standard_action_name(standard->action()));
            auto action = claim(name, ActionKind::standard, false);
            if (!action) return action.error();
            if (action.value()) {
                auto* binding = new ActionBinding{dispatch_, name, standard->action(), false};
                g_signal_connect_data(action.value(), "activate", G_CALLBACK(menu_actions::on_action_activate), binding,
                                      menu_actions::delete_binding, GConnectFlags{});
            }
            return described_item(standard->title(), name, standard->accelerator(), standard->key_order());
        }
        auto* node_item = dynamic_cast<ItemNode*>(&node);
        if (!node_item) return make_error("the menu holds an entry of an unknown kind");
        auto* check = dynamic_cast<CheckItemNode*>(node_item);
        const shell::MenuItemSpec& item = node_item->item();
        auto action = claim(item.id, check ? ActionKind::check : ActionKind::plain, check ? check->checked() : false);
        if (!action) return action.error();
        if (action.value()) {
            auto* binding = new ActionBinding{dispatch_, item.id, std::nullopt, check != nullptr};
            g_signal_connect_data(action.value(), "activate", G_CALLBACK(menu_actions::on_action_activate), binding,
                                  menu_actions::delete_binding, GConnectFlags{});
            g_simple_action_set_enabled(action.value(), item.enabled);
            if (check) check_actions_.emplace_back(check, action.value());
        } else if (item.enabled) {
            // Items that share an id share one action: one enabled item enables it.
            g_simple_action_set_enabled(known_[item.id].action, TRUE);
        }
        // The program's keys are its own, also when the page would use them.
        return described_item(item.title, item.id, node_item->accelerator(), KeyOrder::before_page);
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

    Result<detail::OwnedGObject<GMenuItem>> described_item(const std::string& title, const std::string& action,
                                                            const std::optional<std::string>& accelerator,
                                                            KeyOrder order) {
        std::string detailed = std::string(menu_action_prefix) + "." + action;
        auto item = detail::OwnedGObject<GMenuItem>(g_menu_item_new(escape_mnemonics(title).c_str(), detailed.c_str()));
        if (accelerator) {
            g_menu_item_set_attribute(item.get(), "accel", "s", accelerator->c_str());
            if (Status added = add_shortcut(action, *accelerator, order); !added) return added.error();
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
    detail::OwnedGObject<GSimpleActionGroup> actions_;
    std::map<std::string, Known> known_;
    std::map<std::string, std::string> accelerator_owner_;
    std::vector<std::pair<CheckItemNode*, GSimpleAction*>> check_actions_;
    std::vector<MenuShortcut> shortcuts_;
};

Result<MaterializedMenu> materialize(const shell::MenuRef& bar_ref, MenuEventCallback on_event,
                                     std::shared_ptr<StandardActions> standard) {
    auto bar = as_submenu(bar_ref);
    if (!bar) return bar.error();
    if (!bar.value()->is_bar()) return make_error("only a whole menu bar can be installed");
    if (bar.value()->materialized()) return installed_error();
    auto dispatch = std::make_shared<Dispatch>(Dispatch{std::move(on_event), std::move(standard)});
    return Materializer(std::move(dispatch)).run(bar.value());
}

}  // namespace velvinor::gtk
