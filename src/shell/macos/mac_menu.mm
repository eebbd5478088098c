#include "shell/macos/mac_menu.hpp"

#import <objc/runtime.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/macos/mac_text.hpp"
#include "host/menu_keys.hpp"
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

// The item a menu item stands for: itself, or for a twin in the menu of the
// keys taken before the page, the item of the main menu it copies, whose
// state is the one shown.
static NSMenuItem* shown_item(NSMenuItem* item) {
    return [item.representedObject isKindOfClass:[NSMenuItem class]] ? item.representedObject : item;
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    item = shown_item(item);
    NSString* identifier = [item.representedObject isKindOfClass:[NSString class]] ? item.representedObject : nil;
    return identifier != nil && ![_disabled containsObject:identifier];
}

- (void)chooseItem:(NSMenuItem*)item {
    item = shown_item(item);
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

// AppKit's standard items: their keys and the message each sends along the
// responder chain. Their words are the tree's (host/menu_words.hpp).
struct StandardItem {
    StandardAction action;
    NSString* key;
    NSEventModifierFlags modifiers;
    SEL selector;
};

const StandardItem* standard_item(StandardAction action) {
    constexpr NSEventModifierFlags cmd = NSEventModifierFlagCommand;
    static const StandardItem items[] = {
        {StandardAction::about, @"", 0, @selector(orderFrontStandardAboutPanel:)},
        {StandardAction::hide, @"h", cmd, @selector(hide:)},
        {StandardAction::hide_others, @"h", cmd | NSEventModifierFlagOption, @selector(hideOtherApplications:)},
        {StandardAction::show_all, @"", 0, @selector(unhideAllApplications:)},
        {StandardAction::quit, @"q", cmd, @selector(terminate:)},
        {StandardAction::close_window, @"w", cmd, @selector(performClose:)},
        {StandardAction::undo, @"z", cmd, NSSelectorFromString(@"undo:")},
        {StandardAction::redo, @"z", cmd | NSEventModifierFlagShift, NSSelectorFromString(@"redo:")},
        {StandardAction::cut, @"x", cmd, @selector(cut:)},
        {StandardAction::copy, @"c", cmd, @selector(copy:)},
        {StandardAction::paste, @"v", cmd, @selector(paste:)},
        {StandardAction::select_all, @"a", cmd, @selector(selectAll:)},
        // AppKit may retitle an item of this action as the window enters
        // and leaves full screen, in its own words of the bundle's language.
        {StandardAction::toggle_fullscreen, @"f", cmd | NSEventModifierFlagControl, @selector(toggleFullScreen:)},
        {StandardAction::minimize, @"m", cmd, @selector(performMiniaturize:)},
        {StandardAction::toggle_maximize, @"", 0, @selector(performZoom:)},
    };
    for (const StandardItem& item : items) {
        if (item.action == action) return &item;
    }
    return nullptr;
}

// The Edit menu's items that a Mac program has beside the tree's, each
// sent along the responder chain, where the web view answers them. A nil
// title is a separator; a tag is the NSTextFinderAction of a Find item.
struct EditItem {
    NSString* title;
    SEL selector;
    NSString* key;
    NSEventModifierFlags modifiers;
    NSInteger tag;
};

struct EditSubmenu {
    NSString* title;
    std::vector<EditItem> items;
};

// After Paste.
std::vector<EditItem> edit_items_after_paste() {
    constexpr NSEventModifierFlags cmd = NSEventModifierFlagCommand;
    return {
        {@"Вставить и согласовать стиль", @selector(pasteAsPlainText:), @"v",
         cmd | NSEventModifierFlagOption | NSEventModifierFlagShift, 0},
        {@"Удалить", NSSelectorFromString(@"delete:"), @"", 0, 0},
    };
}

// After Select All, behind a separator. AppKit adds its own dictation and
// emoji items at the end of the menu.
std::vector<EditSubmenu> edit_submenus() {
    constexpr NSEventModifierFlags cmd = NSEventModifierFlagCommand;
    const SEL find = @selector(performTextFinderAction:);
    const EditItem separator{nil, nullptr, @"", 0, 0};
    return {
        {@"Найти",
         {
             {@"Найти…", find, @"f", cmd, NSTextFinderActionShowFindInterface},
             {@"Найти далее", find, @"g", cmd, NSTextFinderActionNextMatch},
             {@"Найти ранее", find, @"g", cmd | NSEventModifierFlagShift, NSTextFinderActionPreviousMatch},
             {@"Искать выбранное", find, @"e", cmd, NSTextFinderActionSetSearchString},
             {@"Перейти к выбранному", @selector(centerSelectionInVisibleArea:), @"j", cmd, 0},
         }},
        {@"Правописание и грамматика",
         {
             {@"Показать правописание и грамматику", @selector(showGuessPanel:), @":", cmd, 0},
             {@"Проверить документ", @selector(checkSpelling:), @";", cmd, 0},
             separator,
             {@"Проверять правописание при вводе", @selector(toggleContinuousSpellChecking:), @"", 0, 0},
             {@"Проверять грамматику и правописание", @selector(toggleGrammarChecking:), @"", 0, 0},
             {@"Автоматически исправлять правописание", @selector(toggleAutomaticSpellingCorrection:), @"", 0, 0},
         }},
        {@"Замены",
         {
             {@"Показать замены", @selector(orderFrontSubstitutionsPanel:), @"", 0, 0},
             separator,
             {@"Смарт-копирование/вставка", @selector(toggleSmartInsertDelete:), @"", 0, 0},
             {@"Смарт-кавычки", @selector(toggleAutomaticQuoteSubstitution:), @"", 0, 0},
             {@"Смарт-тире", @selector(toggleAutomaticDashSubstitution:), @"", 0, 0},
             {@"Смарт-ссылки", @selector(toggleAutomaticLinkDetection:), @"", 0, 0},
             {@"Замена текста", @selector(toggleAutomaticTextReplacement:), @"", 0, 0},
         }},
        {@"Преобразования",
         {
             {@"Сделать прописными", @selector(uppercaseWord:), @"", 0, 0},
             {@"Сделать строчными", @selector(lowercaseWord:), @"", 0, 0},
             {@"Сделать заглавными", @selector(capitalizeWord:), @"", 0, 0},
         }},
        {@"Речь",
         {
             {@"Начать чтение вслух", @selector(startSpeaking:), @"", 0, 0},
             {@"Остановить чтение вслух", @selector(stopSpeaking:), @"", 0, 0},
         }},
    };
}

void add_edit_items(NSMenu* menu, const std::vector<EditItem>& items) {
    for (const EditItem& entry : items) {
        if (entry.title == nil) {
            [menu addItem:[NSMenuItem separatorItem]];
            continue;
        }
        NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:entry.title action:entry.selector keyEquivalent:entry.key];
        item.keyEquivalentModifierMask = entry.modifiers;
        item.tag = entry.tag;
        [menu addItem:item];
    }
}

// The table of the grammar's keys is the host's, checked here against
// AppKit's own names for them.
static_assert(shell::key_equivalent_character("Enter") == NSCarriageReturnCharacter);
static_assert(shell::key_equivalent_character("Tab") == NSTabCharacter);
static_assert(shell::key_equivalent_character("Backspace") == NSDeleteCharacter);
static_assert(shell::key_equivalent_character("Delete") == NSDeleteFunctionKey);
static_assert(shell::key_equivalent_character("Insert") == NSInsertFunctionKey);
static_assert(shell::key_equivalent_character("Home") == NSHomeFunctionKey);
static_assert(shell::key_equivalent_character("End") == NSEndFunctionKey);
static_assert(shell::key_equivalent_character("PageUp") == NSPageUpFunctionKey);
static_assert(shell::key_equivalent_character("PageDown") == NSPageDownFunctionKey);
static_assert(shell::key_equivalent_character("Up") == NSUpArrowFunctionKey);
static_assert(shell::key_equivalent_character("Down") == NSDownArrowFunctionKey);
static_assert(shell::key_equivalent_character("Left") == NSLeftArrowFunctionKey);
static_assert(shell::key_equivalent_character("Right") == NSRightArrowFunctionKey);
static_assert(shell::key_equivalent_character("F1") == NSF1FunctionKey);
static_assert(shell::key_equivalent_character("F24") == NSF24FunctionKey);

// The key equivalent of a key of the shortcut grammar; empty (no key) for
// one the grammar does not have.
NSString* key_equivalent(const std::string& key) {
    const unichar character = shell::key_equivalent_character(key);
    if (character == 0) return @"";
    return [NSString stringWithCharacters:&character length:1];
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

    // The keys taken before the page: a menu of twins of those items, never
    // shown, which the web view asks before it hands a key to the page.
    NSMenu* before_page() const { return before_page_; }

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
        NSString* title = ns_string_or(node.title(), @"");
        if (node.action() == StandardAction::services) {
            NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:title action:nil keyEquivalent:@""];
            holder.submenu = [[NSMenu alloc] initWithTitle:title];
            NSApp.servicesMenu = holder.submenu;
            [menu addItem:holder];
            return;
        }
        // The Window menu of a Mac has no Close; File has it.
        if (node.action() == StandardAction::close_window && role == shell::SubmenuRole::windows) return;
        const StandardItem* standard = standard_item(node.action());
        if (standard == nullptr) return;
        NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title
                                                      action:standard->selector
                                               keyEquivalent:standard->key];
        item.keyEquivalentModifierMask = standard->modifiers;
        [menu addItem:item];
        add_twin_if_before_page(item, node);
        if (node.action() == StandardAction::paste) add_edit_items(menu, edit_items_after_paste());
        if (node.action() == StandardAction::select_all && !edit_submenus_added_) {
            edit_submenus_added_ = true;
            [menu addItem:[NSMenuItem separatorItem]];
            for (const EditSubmenu& submenu : edit_submenus()) {
                NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:submenu.title action:nil keyEquivalent:@""];
                holder.submenu = [[NSMenu alloc] initWithTitle:submenu.title];
                add_edit_items(holder.submenu, submenu.items);
                [menu addItem:holder];
            }
        }
    }

    // The twin sends what its item sends; a program item's twin points at
    // its item, whose mark and id the target reads.
    void add_twin_if_before_page(NSMenuItem* item, const shell::MenuTreeNode& node) {
        if (item.keyEquivalent.length == 0 || shell::key_order_of(node) != shell::KeyOrder::before_page) return;
        NSMenuItem* twin = [[NSMenuItem alloc] initWithTitle:item.title
                                                      action:item.action
                                               keyEquivalent:item.keyEquivalent];
        twin.keyEquivalentModifierMask = item.keyEquivalentModifierMask;
        twin.target = item.target;
        twin.tag = item.tag;
        if (item.target == target_) twin.representedObject = item;
        [before_page_ addItem:twin];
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
        add_twin_if_before_page(item, node);
    }

    VelvinorMenuTarget* target_;
    NSMenu* before_page_ = [[NSMenu alloc] initWithTitle:@""];
    bool edit_submenus_added_ = false;
    std::vector<std::pair<shell::CheckItemNode*, NSMenuItem*>> checks_;
};

// The keys under which the main menu keeps its target and its menu of the
// keys taken before the page alive.
const char target_key = 0;
const char before_page_key = 0;

}  // namespace

Result<NSMenu*> make_main_menu(const shell::MenuRef& bar_ref, std::function<void(const shell::MenuEvent&)> on_event) {
    auto bar = shell::MenuTree::bar_to_install(bar_ref);
    if (!bar) return bar.error();
    VelvinorMenuTarget* target = [[VelvinorMenuTarget alloc] initWithCallback:std::move(on_event)];
    Builder builder(target);
    NSMenu* menu = builder.build(*bar.value());
    objc_setAssociatedObject(menu, &target_key, target, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    objc_setAssociatedObject(menu, &before_page_key, builder.before_page(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    builder.attach_marks();
    shell::MenuTree::seal(*bar.value());
    return menu;
}

bool perform_before_page_key(NSEvent* event) {
    NSMenu* main = NSApp.mainMenu;
    if (main == nil) return false;
    NSMenu* before_page = objc_getAssociatedObject(main, &before_page_key);
    return before_page != nil && [before_page performKeyEquivalent:event];
}

}  // namespace velvinor::macos
