#include "shell/macos/mac_context_menu.hpp"

#include <vector>

#include "host/context_menu.hpp"
#include "shell/macos/mac_text.hpp"

namespace velvinor::macos {
namespace {

using shell::ContextItem;
using shell::ContextTreatment;

// WebKit's identifiers of its context menu items on macOS 12, as its source
// spells them; the SDK declares none of them.
ContextItem item_of(NSMenuItem* item) {
    if (item.separatorItem) return ContextItem::separator;
    static NSDictionary<NSString*, NSNumber*>* const known = @{
        @"WKMenuItemIdentifierOpenLink" : @(static_cast<int>(ContextItem::open_link)),
        @"WKMenuItemIdentifierOpenLinkInNewWindow" : @(static_cast<int>(ContextItem::open_link_in_new_window)),
        @"WKMenuItemIdentifierDownloadLinkedFile" : @(static_cast<int>(ContextItem::download_link)),
        @"WKMenuItemIdentifierCopyLink" : @(static_cast<int>(ContextItem::copy_link_address)),
        @"WKMenuItemIdentifierOpenImageInNewWindow" : @(static_cast<int>(ContextItem::open_image_in_new_window)),
        @"WKMenuItemIdentifierDownloadImage" : @(static_cast<int>(ContextItem::download_image)),
        @"WKMenuItemIdentifierCopyImage" : @(static_cast<int>(ContextItem::copy_image)),
        @"WKMenuItemIdentifierOpenFrameInNewWindow" : @(static_cast<int>(ContextItem::open_frame_in_new_window)),
        @"WKMenuItemIdentifierOpenMediaInNewWindow" : @(static_cast<int>(ContextItem::open_video_in_new_window)),
        @"WKMenuItemIdentifierDownloadMedia" : @(static_cast<int>(ContextItem::download_video)),
        @"WKMenuItemIdentifierGoBack" : @(static_cast<int>(ContextItem::go_back)),
        @"WKMenuItemIdentifierGoForward" : @(static_cast<int>(ContextItem::go_forward)),
        @"WKMenuItemIdentifierReload" : @(static_cast<int>(ContextItem::reload)),
        @"WKMenuItemIdentifierCopy" : @(static_cast<int>(ContextItem::copy)),
        @"WKMenuItemIdentifierPaste" : @(static_cast<int>(ContextItem::paste)),
        @"WKMenuItemIdentifierInspectElement" : @(static_cast<int>(ContextItem::inspect_element)),
        @"WKMenuItemIdentifierShowHideMediaControls" : @(static_cast<int>(ContextItem::toggle_media_controls)),
        @"WKMenuItemIdentifierToggleFullScreen" : @(static_cast<int>(ContextItem::enter_video_fullscreen)),
    };
    NSNumber* found = item.identifier != nil ? known[item.identifier] : nil;
    return found != nil ? static_cast<ContextItem>(found.intValue) : ContextItem::unnamed;
}

// The main menu's item of that id (the host's tree puts it there as the
// item's represented object), or nil.
NSMenuItem* main_menu_item(NSMenu* menu, NSString* identifier) {
    for (NSMenuItem* item in menu.itemArray) {
        if ([item.representedObject isKindOfClass:[NSString class]] &&
            [item.representedObject isEqualToString:identifier]) {
            return item;
        }
        if (item.submenu != nil) {
            if (NSMenuItem* found = main_menu_item(item.submenu, identifier)) return found;
        }
    }
    return nil;
}

}  // namespace

void rebuild_context_menu(NSMenu* menu) {
    if (menu == nil) return;
    NSArray<NSMenuItem*>* engine = [menu.itemArray copy];
    std::vector<ContextItem> kinds;
    kinds.reserve(engine.count);
    for (NSMenuItem* item in engine) kinds.push_back(item_of(item));

    NSMenuItem* refresh = main_menu_item(NSApp.mainMenu, ns_string(shell::refresh_menu_item_id));
    // WebKit's own Open Link loads the link in this view, through the
    // navigation delegate and so the window's policy, as a click does.
    const auto choices = shell::context_menu_choices(kinds, /*can_follow=*/true, /*can_refresh=*/refresh != nil);
    [menu removeAllItems];
    for (const shell::ContextChoice& choice : choices) {
        NSMenuItem* item = engine[choice.from];
        if (!choice.rule.label.empty()) item.title = ns_string_or(choice.rule.label, item.title);
        if (choice.rule.treatment == ContextTreatment::refresh) {
            // Chosen as the View menu's item is: its target reads the item
            // it stands for from the represented object.
            item.target = refresh.target;
            item.action = refresh.action;
            item.representedObject = refresh;
        }
        [menu addItem:item];
    }
}

}  // namespace velvinor::macos
