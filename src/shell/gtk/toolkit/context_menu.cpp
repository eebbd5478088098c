/*
 * Takes the menu WebKit is about to open, names each entry as a ContextItem, lets
 * shell::context_menu_choices decide what is shown and under which label, and refills the same
 * menu with the outcome. Control enters at on_context_menu, which finds the link under the pointer
 * and calls rebuilt; rebuilt and rebuilt_submenu call each other to work down nested menus.
 * Entries the engine can carry out stay its own or are remade from its stock action. Those to
 * follow a link or refresh become GActions that hold a Choice with copies of the hooks' functions.
 * The menu is emptied only once the new list is complete.
 */
#include "shell/gtk/toolkit/context_menu.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "host/context_menu.hpp"
#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {
namespace {

using shell::ContextItem;
using shell::ContextTreatment;

// Searched from the top by item_of, so the first match counts; an action without a row here
// reaches the rules as ContextItem::other.
constexpr std::pair<WebKitContextMenuAction, ContextItem> engine_items[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, ContextItem::open_link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, ContextItem::open_link_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, ContextItem::download_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, ContextItem::copy_link_address},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, ContextItem::open_image_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, ContextItem::download_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, ContextItem::copy_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, ContextItem::copy_image_address},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, ContextItem::open_frame_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, ContextItem::go_back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, ContextItem::go_forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, ContextItem::stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, ContextItem::reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, ContextItem::copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, ContextItem::cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, ContextItem::paste},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, ContextItem::delete_selection},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, ContextItem::select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, ContextItem::input_methods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, ContextItem::unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, ContextItem::spelling_guess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, ContextItem::no_guesses_found},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, ContextItem::ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, ContextItem::learn_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, ContextItem::ignore_grammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, ContextItem::font_menu},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, ContextItem::bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, ContextItem::italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, ContextItem::underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, ContextItem::outline},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, ContextItem::inspect_element},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, ContextItem::open_video_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, ContextItem::open_audio_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, ContextItem::copy_video_address},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, ContextItem::copy_audio_address},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, ContextItem::toggle_media_controls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, ContextItem::toggle_media_loop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, ContextItem::enter_video_fullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, ContextItem::media_play},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, ContextItem::media_pause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, ContextItem::media_mute},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, ContextItem::download_video},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, ContextItem::download_audio},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, ContextItem::insert_emoji},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, ContextItem::paste_as_plain_text},
};

// Separators are told by their kind before the action is looked at, as the table has no row for
// them.
ContextItem item_of(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) return ContextItem::separator;
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (const auto& [known, ours] : engine_items) {
        if (known == action) return ours;
    }
    // The rules still get an entry for an unlisted item, so that positions in `kinds` keep
    // matching those in the menu.
    return ContextItem::other;
}

// One choice of ours in the menu, held by its action's signal connection.
struct Choice {
    ContextTreatment treatment;
    // Empty when the menu was opened away from a link; a refresh choice carries it too, but
    // on_choice reads it only for follow_link.
    std::optional<std::string> link;
    // Copies rather than a pointer to the hooks, since an item can be activated after the window
    // and its hooks have gone.
    std::function<void(const std::string&)> follow_link;
    std::function<void()> refresh;
};

// Runs when the signal's closure is let go, so a Choice is freed with its action whether or not
// the user ever picked it.
void delete_choice(gpointer data, GClosure*) { delete static_cast<Choice*>(data); }

// Does nothing when the matching function is empty or there is no link. The Choice is left alone
// here, because it belongs to the closure and delete_choice frees it.
void on_choice(GSimpleAction*, GVariant*, gpointer data) {
    auto* choice = static_cast<Choice*>(data);
    if (choice->treatment == ContextTreatment::follow_link && choice->link && choice->follow_link) {
        choice->follow_link(*choice->link);
    } else if (choice->treatment == ContextTreatment::refresh && choice->refresh) {
        choice->refresh();
    }
}

// An item whose choice is ours; the menu holds the action for as long as
// the item lives.
WebKitContextMenuItem* our_item(const std::string& label, Choice* choice) {
    GSimpleAction* action = g_simple_action_new("velvinor-context-choice", nullptr);
    // From here the connection owns `choice`; the caller must not delete it.
    g_signal_connect_data(action, "activate", G_CALLBACK(on_choice), choice, delete_choice, GConnectFlags{});
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(), nullptr);
    // Drops the reference from g_simple_action_new; the item's own keeps the action, and with it
    // the Choice, alive.
    g_object_unref(action);
    return item;
}

// Declared ahead because rebuilt_submenu and rebuilt call each other.
std::vector<GObjectPtr<WebKitContextMenuItem>> rebuilt(WebKitContextMenu* menu, ContextMenuHooks* hooks,
                                                       const std::optional<std::string>& link);

// `original`'s submenu, rebuilt into a menu of its own (the original one
// belongs to its item).
GObjectPtr<WebKitContextMenu> rebuilt_submenu(WebKitContextMenu* original, ContextMenuHooks* hooks,
                                              const std::optional<std::string>& link) {
    auto submenu = GObjectPtr<WebKitContextMenu>::adopt(webkit_context_menu_new());
    for (auto& item : rebuilt(original, hooks, link)) webkit_context_menu_append(submenu.get(), item.get());
    return submenu;
}

// Builds the new list without changing `menu`. `engine` and `kinds` are filled side by side, so
// one index serves both: for back, separator, reload, `kinds` is go_back, separator, reload, and a
// choice whose `from` is 2 stands for the engine's reload item.
std::vector<GObjectPtr<WebKitContextMenuItem>> rebuilt(WebKitContextMenu* menu, ContextMenuHooks* hooks,
                                                       const std::optional<std::string>& link) {
    std::vector<GObjectPtr<WebKitContextMenuItem>> engine;
    std::vector<ContextItem> kinds;
    // The list belongs to the menu, so it is walked but not freed.
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        engine.push_back(GObjectPtr<WebKitContextMenuItem>::ref(item));
        kinds.push_back(item_of(item));
    }
    // Asked anew for each menu and submenu; a missing hook counts as no refresh.
    const bool can_refresh = hooks->can_refresh && hooks->can_refresh();
    std::vector<GObjectPtr<WebKitContextMenuItem>> shown;
    for (const shell::ContextChoice& choice : shell::context_menu_choices(kinds, link.has_value(), can_refresh)) {
        WebKitContextMenuItem* original = engine[choice.from].get();
        const std::string& label = choice.rule.label;
        // Tested before the submenu and the label, so these entries use nothing of the engine's
        // item but its place in the order.
        if (choice.rule.treatment == ContextTreatment::follow_link ||
            choice.rule.treatment == ContextTreatment::refresh) {
            shown.push_back(GObjectPtr<WebKitContextMenuItem>::adopt(
                our_item(label, new Choice{choice.rule.treatment, link, hooks->follow_link, hooks->refresh})));
            continue;
        }
        WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(original);
        // An empty label means the engine's item stays as it is, and a submenu under it is then
        // not rebuilt either. The extra reference carries the item over
        // webkit_context_menu_remove_all.
        if (label.empty() || choice.item == ContextItem::separator) {
            shown.push_back(GObjectPtr<WebKitContextMenuItem>::ref(original));
        } else if (submenu != nullptr) {
            // The nested menu goes through the same rules with the same link before it is hung
            // under the new label.
            auto inner = rebuilt_submenu(submenu, hooks, link);
            shown.push_back(GObjectPtr<WebKitContextMenuItem>::adopt(
                webkit_context_menu_item_new_with_submenu(label.c_str(), inner.get())));
        } else {
            // Only the text changes: the stock action is kept, so the engine still does the work.
            const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(original);
            shown.push_back(GObjectPtr<WebKitContextMenuItem>::adopt(
                webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str())));
        }
    }
    return shown;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
    auto* hooks = static_cast<ContextMenuHooks*>(data);
    std::optional<std::string> link;
    if (webkit_hit_test_result_context_is_link(hit)) {
        // A link without an address counts as no link, and the rules then see has_value() as
        // false.
        if (const char* uri = webkit_hit_test_result_get_link_uri(hit); uri != nullptr && *uri != '\0') link = uri;
    }
    // Must come before the menu is emptied, since rebuilt reads the items out of it.
    auto shown = rebuilt(menu, hooks, link);
    webkit_context_menu_remove_all(menu);
    for (auto& item : shown) webkit_context_menu_append(menu, item.get());
    // An empty menu is not shown at all.
    return shown.empty() ? TRUE : FALSE;
}

}  // namespace

// The connection keeps the bare pointer and reads the hooks each time a menu opens. A second call
// with the same arguments would connect the handler twice.
void connect_context_menu(WebKitWebView* view, ContextMenuHooks* hooks) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), hooks);
}

// Matches on function and `hooks` together, so it needs the pointer given to connect_context_menu
// and leaves connections with other hooks in place.
void disconnect_context_menu(WebKitWebView* view, ContextMenuHooks* hooks) {
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_context_menu), hooks);
}

}  // namespace velvinor::gtk
