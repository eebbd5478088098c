#include "shell/macos/mac_menu.hpp"

#import <objc/runtime.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "shell/macos/mac_text.hpp"
#include "host/menu_tree.hpp"

namespace shell = velvinor::shell;

// The target of every program item. It lives as long as the main menu does.
@interface VelvinorMenuTarget : NSObject <NSMenuItemValidation>
- (instancetype)initWithCallback:(std::function<void(const shell::MenuEvent&)>)callback;
- (void)disableItemWithId:(NSString*)identifier;
- (void)chooseItem:(NSMenuItem*)item;
@end

@implementation VelvinorMenuTarget {
    std::function<void(const shell::MenuEvent&)> _callback;
    NSMutableSet<NSString*>* _disabled;
}

- (instancetype)initWithCallback:(std::function<void(const shell::MenuEvent&)>)callback {
    if ((self = [super init])) {
        _callback = std::move(callback);
        _disabled = [NSMutableSet set];
    }
    return self;
}

- (void)disableItemWithId:(NSString*)identifier {
    [_disabled addObject:identifier];
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    NSString* identifier = [item.representedObject isKindOfClass:[NSString class]] ? item.representedObject : nil;
    return identifier != nil && ![_disabled containsObject:identifier];
}

- (void)chooseItem:(NSMenuItem*)item {
    NSString* identifier = [item.representedObject isKindOfClass:[NSString class]] ? item.representedObject : nil;
    if (identifier == nil) return;
    // A check item's handler reads the new mark as the user's choice.
    if (item.tag == 1) item.state = item.state == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn;
    if (_callback) _callback(shell::MenuEvent{velvinor::macos::utf8(identifier)});
}

@end

namespace velvinor::macos {
namespace {

using shell::StandardAction;

// An installed check item's mark is its menu item's state.
class ItemMark final : public shell::CheckMark {
public:
    explicit ItemMark(NSMenuItem* item) : item_(item) {}
    bool get() const override { return item_.state == NSControlStateValueOn; }
    void set(bool checked) override { item_.state = checked ? NSControlStateValueOn : NSControlStateValueOff; }

private:
    NSMenuItem* item_;
};

// AppKit's standard items: their words, keys and the message each sends
// along the responder chain.
struct StandardItem {
    StandardAction action;
    NSString* title;  // nil: the tree's title (it names the product)
    NSString* key;
    NSEventModifierFlags modifiers;
    SEL selector;
};

const StandardItem* standard_item(StandardAction action) {
    constexpr NSEventModifierFlags cmd = NSEventModifierFlagCommand;
    static const StandardItem items[] = {
        {StandardAction::about, nil, @"", 0, @selector(orderFrontStandardAboutPanel:)},
        {StandardAction::hide, nil, @"h", cmd, @selector(hide:)},
        {StandardAction::hide_others, @"Hide Others", @"h", cmd | NSEventModifierFlagOption,
         @selector(hideOtherApplications:)},
        {StandardAction::show_all, @"Show All", @"", 0, @selector(unhideAllApplications:)},
        {StandardAction::quit, nil, @"q", cmd, @selector(terminate:)},
        {StandardAction::close_window, @"Close", @"w", cmd, @selector(performClose:)},
        {StandardAction::undo, @"Undo", @"z", cmd, NSSelectorFromString(@"undo:")},
        {StandardAction::redo, @"Redo", @"z", cmd | NSEventModifierFlagShift, NSSelectorFromString(@"redo:")},
        {StandardAction::cut, @"Cut", @"x", cmd, @selector(cut:)},
        {StandardAction::copy, @"Copy", @"c", cmd, @selector(copy:)},
        {StandardAction::paste, @"Paste", @"v", cmd, @selector(paste:)},
        {StandardAction::select_all, @"Select All", @"a", cmd, @selector(selectAll:)},
        {StandardAction::toggle_fullscreen, @"Enter Full Screen", @"f", cmd | NSEventModifierFlagControl,
         @selector(toggleFullScreen:)},
        {StandardAction::minimize, @"Minimize", @"m", cmd, @selector(performMiniaturize:)},
        {StandardAction::toggle_maximize, @"Zoom", @"", 0, @selector(performZoom:)},
    };
    for (const StandardItem& item : items) {
        if (item.action == action) return &item;
    }
    return nullptr;
}

// The key equivalent of a key of the shortcut grammar.
NSString* key_equivalent(const std::string& key) {
    struct Named {
        const char* name;
        unichar character;
    };
    static const Named named[] = {
        {"Enter", '\r'},
        {"Escape", 0x1b},
        {"Tab", '\t'},
        {"Space", ' '},
        {"Backspace", NSBackspaceCharacter},
        {"Delete", NSDeleteFunctionKey},
        {"Insert", NSInsertFunctionKey},
        {"Home", NSHomeFunctionKey},
        {"End", NSEndFunctionKey},
        {"PageUp", NSPageUpFunctionKey},
        {"PageDown", NSPageDownFunctionKey},
        {"Up", NSUpArrowFunctionKey},
        {"Down", NSDownArrowFunctionKey},
        {"Left", NSLeftArrowFunctionKey},
        {"Right", NSRightArrowFunctionKey},
    };
    for (const Named& entry : named) {
        if (key == entry.name) return [NSString stringWithCharacters:&entry.character length:1];
    }
    if (key.size() >= 2 && key[0] == 'F') {
        const unichar function = static_cast<unichar>(NSF1FunctionKey + std::stoi(key.substr(1)) - 1);
        return [NSString stringWithCharacters:&function length:1];
    }
    return ns_string(key);  // a letter, digit or punctuation key, or "+"
}

NSEventModifierFlags modifiers_of(const shell::Shortcut& shortcut) {
    NSEventModifierFlags flags = 0;
    if (shortcut.primary) flags |= NSEventModifierFlagCommand;
    if (shortcut.shift) flags |= NSEventModifierFlagShift;
    if (shortcut.alt) flags |= NSEventModifierFlagOption;
    return flags;
}

void append_separator(NSMenu* menu) {
    if (menu.numberOfItems == 0 || menu.itemArray.lastObject.separatorItem) return;
    [menu addItem:[NSMenuItem separatorItem]];
}

class Builder {
public:
    explicit Builder(VelvinorMenuTarget* target) : target_(target) {}

    NSMenu* build(const shell::SubmenuNode& bar) {
        NSMenu* main = [[NSMenu alloc] initWithTitle:@""];
        for (const auto& child : bar.children()) {
            auto* submenu = dynamic_cast<const shell::SubmenuNode*>(child.get());
            if (submenu == nullptr) continue;  // a bar holds submenus only
            NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:ns_string_or(submenu->title(), @"")
                                                            action:nil
                                                     keyEquivalent:@""];
            holder.submenu = fill(*submenu);
            [main addItem:holder];
            if (submenu->role() == shell::SubmenuRole::windows) NSApp.windowsMenu = holder.submenu;
            if (submenu->role() == shell::SubmenuRole::help) NSApp.helpMenu = holder.submenu;
        }
        return main;
    }

    // The marks, handed to the tree once the whole menu stands.
    void attach_marks() {
        for (auto& [node, item] : checks_) node->attach_mark(std::make_shared<ItemMark>(item));
    }

private:
    NSMenu* fill(const shell::SubmenuNode& submenu) {
        NSMenu* menu = [[NSMenu alloc] initWithTitle:ns_string_or(submenu.title(), @"")];
        for (const auto& child : submenu.children()) {
            if (child->kind() == shell::MenuEntryKind::separator) {
                append_separator(menu);
            } else if (auto* nested = dynamic_cast<const shell::SubmenuNode*>(child.get())) {
                NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:ns_string_or(nested->title(), @"")
                                                                action:nil
                                                         keyEquivalent:@""];
                holder.submenu = fill(*nested);
                [menu addItem:holder];
            } else if (auto* standard = dynamic_cast<const shell::StandardItemNode*>(child.get())) {
                add_standard(menu, *standard, submenu.role());
            } else if (auto* item = dynamic_cast<shell::ItemNode*>(child.get())) {
                add_item(menu, *item);
            }
        }
        if (menu.itemArray.lastObject.separatorItem) [menu removeItemAtIndex:menu.numberOfItems - 1];
        return menu;
    }

    void add_standard(NSMenu* menu, const shell::StandardItemNode& node, shell::SubmenuRole role) {
        if (node.action() == StandardAction::services) {
            NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:@"Services" action:nil keyEquivalent:@""];
            holder.submenu = [[NSMenu alloc] initWithTitle:@"Services"];
            NSApp.servicesMenu = holder.submenu;
            [menu addItem:holder];
            return;
        }
        // The Window menu of a Mac has no Close; File has it.
        if (node.action() == StandardAction::close_window && role == shell::SubmenuRole::windows) return;
        const StandardItem* standard = standard_item(node.action());
        if (standard == nullptr) return;
        NSString* title = standard->title != nil ? standard->title : ns_string_or(node.title(), @"");
        NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title
                                                      action:standard->selector
                                               keyEquivalent:standard->key];
        item.keyEquivalentModifierMask = standard->modifiers;
        [menu addItem:item];
    }

    void add_item(NSMenu* menu, shell::ItemNode& node) {
        const shell::MenuItemSpec& spec = node.item();
        NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:ns_string_or(spec.title, @"")
                                                      action:@selector(chooseItem:)
                                               keyEquivalent:@""];
        item.target = target_;
        item.representedObject = ns_string(spec.id);
        if (const auto& shortcut = node.shortcut()) {
            item.keyEquivalent = key_equivalent(shortcut->key);
            item.keyEquivalentModifierMask = modifiers_of(*shortcut);
        }
        if (!spec.enabled) [target_ disableItemWithId:item.representedObject];
        if (auto* check = dynamic_cast<shell::CheckItemNode*>(&node)) {
            item.tag = 1;
            item.state = check->checked() ? NSControlStateValueOn : NSControlStateValueOff;
            checks_.emplace_back(check, item);
        }
        [menu addItem:item];
    }

    VelvinorMenuTarget* target_;
    std::vector<std::pair<shell::CheckItemNode*, NSMenuItem*>> checks_;
};

// The key under which the main menu keeps its target alive.
const char target_key = 0;

}  // namespace

Result<NSMenu*> make_main_menu(const shell::MenuRef& bar_ref, std::function<void(const shell::MenuEvent&)> on_event) {
    auto bar = shell::MenuTree::bar_to_install(bar_ref);
    if (!bar) return bar.error();
    VelvinorMenuTarget* target = [[VelvinorMenuTarget alloc] initWithCallback:std::move(on_event)];
    Builder builder(target);
    NSMenu* menu = builder.build(*bar.value());
    objc_setAssociatedObject(menu, &target_key, target, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    builder.attach_marks();
    shell::MenuTree::seal(*bar.value());
    return menu;
}

}  // namespace velvinor::macos
