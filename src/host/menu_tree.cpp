#include "host/menu_tree.hpp"

#include <utility>

#include "util/utf8.hpp"

namespace velvinor::shell {
namespace {

std::shared_ptr<MenuTreeNode> as_node(const MenuRef& ref) { return std::dynamic_pointer_cast<MenuTreeNode>(ref); }

Result<std::shared_ptr<SubmenuNode>> as_submenu(const MenuRef& ref) {
    if (!ref) return make_error("no menu given");
    auto submenu = std::dynamic_pointer_cast<SubmenuNode>(ref);
    if (!submenu) {
        if (!as_node(ref)) return make_error("the menu was not made by this menu facility");
        return make_error("the entry is not a submenu");
    }
    return submenu;
}

Error installed_error() { return make_error("the menu bar is already installed and can no longer change"); }

// Item ids double as the toolkits' action names, and the strictest of those
// (GIO's) takes only these characters.
bool is_item_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '.') return false;
    }
    return true;
}

Result<std::optional<Shortcut>> checked_shortcut(const MenuItemSpec& item) {
    if (!is_item_id(item.id)) {
        return make_error("the menu item id \"" + item.id + "\" is not usable here: use letters, digits, '-' and '.' only");
    }
    if (!item.shortcut) return std::optional<Shortcut>{};
    auto shortcut = parse_shortcut(*item.shortcut);
    if (!shortcut) return shortcut.error();
    return std::optional<Shortcut>(std::move(shortcut).value());
}

// Whether `inner` is `outer` or lies somewhere inside it.
bool contains(const MenuTreeNode& outer, const MenuTreeNode& inner) {
    if (&outer == &inner) return true;
    const auto* submenu = dynamic_cast<const SubmenuNode*>(&outer);
    if (!submenu) return false;
    for (const auto& child : submenu->children()) {
        if (contains(*child, inner)) return true;
    }
    return false;
}

// The standard bar's keys are fixed texts of the grammar.
std::optional<Shortcut> fixed_shortcut(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto shortcut = parse_shortcut(text);
    return shortcut ? std::optional<Shortcut>(std::move(shortcut).value()) : std::nullopt;
}

}  // namespace

std::string_view standard_action_name(StandardAction action) {
    switch (action) {
        case StandardAction::about: return "about";
        case StandardAction::services: return "services";
        case StandardAction::hide: return "hide";
        case StandardAction::hide_others: return "hide-others";
        case StandardAction::show_all: return "show-all";
        case StandardAction::quit: return "quit";
        case StandardAction::close_window: return "close-window";
        case StandardAction::undo: return "undo";
        case StandardAction::redo: return "redo";
        case StandardAction::cut: return "cut";
        case StandardAction::copy: return "copy";
        case StandardAction::paste: return "paste";
        case StandardAction::select_all: return "select-all";
        case StandardAction::toggle_fullscreen: return "toggle-fullscreen";
        case StandardAction::minimize: return "minimize";
        case StandardAction::toggle_maximize: return "toggle-maximize";
    }
    return "unknown";
}

SubmenuNode::SubmenuNode(std::string title, SubmenuRole role, bool is_bar)
    : title_(std::move(title)), role_(role), is_bar_(is_bar) {}

ItemNode::ItemNode(MenuItemSpec item, std::optional<Shortcut> shortcut)
    : item_(std::move(item)), shortcut_(std::move(shortcut)) {}

CheckItemNode::CheckItemNode(MenuItemSpec item, std::optional<Shortcut> shortcut, bool checked)
    : ItemNode(std::move(item), std::move(shortcut)), checked_(checked) {}

void CheckItemNode::set_checked(bool checked) {
    if (mark_) {
        mark_->set(checked);
    } else {
        checked_ = checked;
    }
}

StandardItemNode::StandardItemNode(StandardAction action, std::string title, std::optional<Shortcut> shortcut,
                                   KeyOrder key_order)
    : action_(action), title_(std::move(title)), shortcut_(std::move(shortcut)), key_order_(key_order) {}

MenuTree::MenuTree(std::string product_name) : product_name_(std::move(product_name)) {}

Result<MenuRef> MenuTree::standard_menu_bar() {
    // Minimise and maximise get no key: no application-level key is common
    // for them (window managers own Super+Down/Up), and a Cmd key would be
    // taken from the page.
    struct Entry {
        std::optional<StandardAction> action;  // none: separator
        std::string title;
        std::string_view shortcut = {};
        KeyOrder key_order = KeyOrder::before_page;
    };
    auto submenu = [](std::string title, SubmenuRole role, std::vector<Entry> entries) {
        auto node = std::make_shared<SubmenuNode>(std::move(title), role);
        for (Entry& entry : entries) {
            std::shared_ptr<MenuTreeNode> child;
            if (entry.action) {
                child = std::make_shared<StandardItemNode>(*entry.action, std::move(entry.title),
                                                           fixed_shortcut(entry.shortcut), entry.key_order);
            } else {
                child = std::make_shared<SeparatorNode>();
            }
            child->has_parent_ = true;
            node->children_.push_back(std::move(child));
        }
        return node;
    };
    const Entry separator{std::nullopt, ""};
    // The web view cuts, copies, pastes and selects all by itself and passes
    // on only what it left alone, which includes undo and redo.
    const KeyOrder after_page = KeyOrder::after_page;

    const std::string_view product = product_name_;
    auto item = [product](StandardAction action, std::string_view shortcut = {},
                          KeyOrder key_order = KeyOrder::before_page) {
        return Entry{action, standard_item_title(action, product), shortcut, key_order};
    };
    auto title = [product](StandardSubmenu which) { return standard_submenu_title(which, product); };

    auto bar = std::make_shared<SubmenuNode>("", SubmenuRole::none, /*is_bar=*/true);
    std::vector<std::shared_ptr<SubmenuNode>> submenus{
        submenu(title(StandardSubmenu::application), SubmenuRole::none,
                {
                    item(StandardAction::about),
                    separator,
                    item(StandardAction::services),
                    separator,
                    item(StandardAction::hide),
                    item(StandardAction::hide_others),
                    item(StandardAction::show_all),
                    separator,
                    item(StandardAction::quit, "Cmd+Q"),
                }),
        submenu(title(StandardSubmenu::file), SubmenuRole::none, {item(StandardAction::close_window, "Cmd+W")}),
        submenu(title(StandardSubmenu::edit), SubmenuRole::none,
                {
                    item(StandardAction::undo, "Cmd+Z", after_page),
                    item(StandardAction::redo, "Cmd+Shift+Z", after_page),
                    separator,
                    item(StandardAction::cut, "Cmd+X", after_page),
                    item(StandardAction::copy, "Cmd+C", after_page),
                    item(StandardAction::paste, "Cmd+V", after_page),
                    item(StandardAction::select_all, "Cmd+A", after_page),
                }),
        submenu(title(StandardSubmenu::view), SubmenuRole::none, {item(StandardAction::toggle_fullscreen, "F11")}),
        submenu(title(StandardSubmenu::window), SubmenuRole::windows,
                {
                    item(StandardAction::minimize),
                    item(StandardAction::toggle_maximize),
                    separator,
                    item(StandardAction::close_window, "Cmd+W"),
                }),
        submenu(title(StandardSubmenu::help), SubmenuRole::help, {}),
    };
    for (auto& node : submenus) {
        node->has_parent_ = true;
        bar->children_.push_back(std::move(node));
    }
    return MenuRef(std::move(bar));
}

Result<std::vector<MenuRef>> MenuTree::entries(const MenuRef& menu) {
    auto submenu = as_submenu(menu);
    if (!submenu) return submenu.error();
    std::vector<MenuRef> list;
    list.reserve(submenu.value()->children_.size());
    for (const auto& child : submenu.value()->children_) list.push_back(child);
    return list;
}

Result<std::string> MenuTree::title(const MenuRef& submenu_ref) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    if (submenu.value()->is_bar_) return make_error("the menu bar has no title");
    return submenu.value()->title_;
}

Status MenuTree::set_title(const MenuRef& submenu_ref, std::string_view title) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    if (submenu.value()->is_bar_) return make_error("the menu bar has no title");
    if (submenu.value()->installed_) return installed_error();
    if (!util::is_valid_utf8(title)) return make_error("a menu title must be UTF-8 text");
    submenu.value()->title_ = std::string(title);
    return {};
}

Result<MenuRef> MenuTree::create_item(const MenuItemSpec& item) {
    auto shortcut = checked_shortcut(item);
    if (!shortcut) return shortcut.error();
    return MenuRef(std::make_shared<ItemNode>(item, std::move(shortcut).value()));
}

Result<MenuRef> MenuTree::create_check_item(const MenuItemSpec& item, bool checked) {
    auto shortcut = checked_shortcut(item);
    if (!shortcut) return shortcut.error();
    return MenuRef(std::make_shared<CheckItemNode>(item, std::move(shortcut).value(), checked));
}

Status MenuTree::insert(const MenuRef& submenu_ref, std::size_t position, const MenuRef& entry) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    auto node = as_node(entry);
    if (!node) return make_error(entry ? "the entry was not made by this menu facility" : "no entry given");
    SubmenuNode& target = *submenu.value();
    if (target.installed_) return installed_error();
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

Status MenuTree::append(const MenuRef& submenu_ref, const MenuRef& entry) {
    auto submenu = as_submenu(submenu_ref);
    if (!submenu) return submenu.error();
    return insert(submenu_ref, submenu.value()->children_.size(), entry);
}

Status MenuTree::set_checked(const MenuRef& check_item, bool checked) {
    auto node = std::dynamic_pointer_cast<CheckItemNode>(check_item);
    if (!node) {
        return make_error(as_node(check_item) ? "the entry is not a check item"
                                              : "the entry was not made by this menu facility");
    }
    node->set_checked(checked);
    return {};
}

Result<std::shared_ptr<SubmenuNode>> MenuTree::bar_to_install(const MenuRef& bar_ref) {
    auto bar = as_submenu(bar_ref);
    if (!bar) return bar.error();
    if (!bar.value()->is_bar()) return make_error("only a whole menu bar can be installed");
    if (bar.value()->installed()) return installed_error();
    return bar;
}

void MenuTree::seal(SubmenuNode& bar) {
    bar.installed_ = true;
    for (const auto& child : bar.children()) {
        if (auto* submenu = dynamic_cast<SubmenuNode*>(child.get())) {
            seal(*submenu);
        } else {
            child->installed_ = true;
        }
    }
}

}  // namespace velvinor::shell
