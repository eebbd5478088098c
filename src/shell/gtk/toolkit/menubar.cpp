#include "shell/gtk/toolkit/menubar.hpp"

#include "shell/gtk/toolkit/display_css.hpp"

#include <string>
#include <utility>
#include <vector>

#include "host/page_accessibility.hpp"

namespace velvinor::gtk {

namespace {

constexpr char button_css_class[] = "velvinor-menu-button";

// Drawn like the theme's window control buttons (round, flat, an icon with
// 6 px around it), with the hover and press shades taken from the text
// colour so that it also reads over a page of any colour.
constexpr char button_css[] = R"css(
menubutton.velvinor-menu-button > button {
  min-width: 0;
  min-height: 0;
  padding: 6px;
  margin: 0 2px;
  border-radius: 9999px;
  border-color: transparent;
  background: none;
  box-shadow: none;
}
menubutton.velvinor-menu-button > button:hover {
  background-color: alpha(currentColor, 0.12);
}
menubutton.velvinor-menu-button > button:active,
menubutton.velvinor-menu-button > button:checked {
  background-color: alpha(currentColor, 0.22);
}
)css";

// GTK 4.8 matches a keyval trigger against the keyval that the key event
// carries, which for a Shift accelerator is the shifted symbol: Ctrl+Shift+=
// arrives as Ctrl+Shift+plus on a US layout and never matches
// "<Primary><Shift>equal". So a Shift accelerator also gets a trigger with
// the symbol that Shift gives on the same key, in every group of the layout
// that has the key. Letters need none: the trigger folds their case.
// The layout is read once, when the bar is installed.
GtkShortcutTrigger* trigger_for(GdkDisplay* display, const std::string& accelerator) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers) || keyval == 0) return nullptr;
    GtkShortcutTrigger* trigger = gtk_keyval_trigger_new(keyval, modifiers);
    if (!(modifiers & GDK_SHIFT_MASK) || !display) return trigger;

    GdkKeymapKey* keys = nullptr;
    int n_keys = 0;
    if (!gdk_display_map_keyval(display, keyval, &keys, &n_keys)) return trigger;
    std::vector<guint> shifted_keyvals;
    for (int i = 0; i < n_keys; ++i) {
        if (keys[i].level != 0) continue;
        GdkKeymapKey* entries = nullptr;
        guint* keyvals = nullptr;
        int n_entries = 0;
        if (!gdk_display_map_keycode(display, keys[i].keycode, &entries, &keyvals, &n_entries)) continue;
        for (int j = 0; j < n_entries; ++j) {
            if (entries[j].group != keys[i].group || entries[j].level != 1) continue;
            guint shifted = keyvals[j];
            bool known = shifted == 0 || gdk_keyval_to_lower(shifted) == gdk_keyval_to_lower(keyval);
            for (guint seen : shifted_keyvals) known = known || seen == shifted;
            if (!known) shifted_keyvals.push_back(shifted);
        }
        g_free(entries);
        g_free(keyvals);
    }
    g_free(keys);
    for (guint shifted : shifted_keyvals) {
        trigger = gtk_alternative_trigger_new(trigger, gtk_keyval_trigger_new(shifted, modifiers));
    }
    return trigger;
}

gboolean open_menu(GtkWidget*, GVariant*, gpointer button) {
    gtk_menu_button_popup(GTK_MENU_BUTTON(button));
    return TRUE;
}

// Once the menu is done, typing goes back to the page, not to the button.
void return_focus_to_view(GtkWidget* view) { gtk_widget_grab_focus(view); }

}  // namespace

GtkStandardActions::GtkStandardActions(AboutInfo about, std::function<void()> quit)
    : about_(std::move(about)), quit_(std::move(quit)) {}

GtkStandardActions::~GtkStandardActions() { detach(); }

void GtkStandardActions::detach() {
    if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    window_ = nullptr;
    view_ = nullptr;
}

void GtkStandardActions::attach(GtkWindow* window, WebKitWebView* view) {
    detach();
    window_ = window;
    view_ = view;
    if (window_) g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    if (view_) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void GtkStandardActions::about() {
    if (!window_) return;
    // Shown once per window and reused; it is transient for the window and
    // hides rather than being destroyed when closed.
    // The title is the About item's own: GTK's default one is English
    // unless the user's locale says otherwise.
    const std::string title = shell::standard_item_title(shell::StandardAction::about, about_.program_name);
    gtk_show_about_dialog(window_, "title", title.c_str(), "program-name", about_.program_name.c_str(), "version",
                          about_.version.c_str(), "logo-icon-name", about_.logo_icon_name.c_str(), "modal", TRUE,
                          nullptr);
}

void GtkStandardActions::hide() { minimize(); }

// Quitting closes the window as its close button does, so that the page is
// asked first; the window holds the application, which ends with it.
void GtkStandardActions::quit() {
    if (window_) {
        gtk_window_close(window_);
    } else if (quit_) {
        quit_();
    }
}

void GtkStandardActions::close_window() {
    if (window_) gtk_window_close(window_);
}

void GtkStandardActions::edit(const char* command) {
    if (view_) webkit_web_view_execute_editing_command(view_, command);
}

void GtkStandardActions::undo() { edit(WEBKIT_EDITING_COMMAND_UNDO); }
void GtkStandardActions::redo() { edit(WEBKIT_EDITING_COMMAND_REDO); }
void GtkStandardActions::cut() { edit(WEBKIT_EDITING_COMMAND_CUT); }
void GtkStandardActions::copy() { edit(WEBKIT_EDITING_COMMAND_COPY); }
void GtkStandardActions::paste() { edit(WEBKIT_EDITING_COMMAND_PASTE); }
void GtkStandardActions::select_all() { edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); }

namespace {

void toggle(GtkWindow* window, gboolean (*is_on)(GtkWindow*), void (*turn_off)(GtkWindow*),
            void (*turn_on)(GtkWindow*)) {
    if (!window) return;
    if (is_on(window)) {
        turn_off(window);
    } else {
        turn_on(window);
    }
}

}  // namespace

void GtkStandardActions::toggle_fullscreen() {
    toggle(window_, gtk_window_is_fullscreen, gtk_window_unfullscreen, gtk_window_fullscreen);
}

void GtkStandardActions::minimize() {
    if (window_) gtk_window_minimize(window_);
}

void GtkStandardActions::toggle_maximize() {
    toggle(window_, gtk_window_is_maximized, gtk_window_unmaximize, gtk_window_maximize);
}

Result<std::unique_ptr<WindowMenuBar>> WindowMenuBar::create(GtkWindow* window, WebKitWebView* view,
                                                             const MaterializedMenu& menu) {
    if (!window || !menu.model || !menu.actions) return make_error("no window or no menu to show");

    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // Parse every key first, so that a refused menu leaves the window as it was.
    std::vector<std::pair<GtkShortcut*, shell::KeyOrder>> shortcuts;
    auto drop = [&] {
        for (auto& [shortcut, order] : shortcuts) g_object_unref(shortcut);
    };
    for (const MenuShortcut& entry : menu.shortcuts) {
        GtkShortcutTrigger* trigger = trigger_for(display, entry.accelerator);
        if (!trigger) {
            drop();
            return make_error("the menu shortcut " + entry.accelerator + " is not a key GTK knows");
        }
        std::string action = std::string(menu_action_prefix) + "." + entry.action;
        shortcuts.emplace_back(gtk_shortcut_new(trigger, gtk_named_action_new(action.c_str())), entry.order);
    }

    std::unique_ptr<WindowMenuBar> bar(new WindowMenuBar());
    bar->window_ = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&bar->window_));

    add_display_css_once(display, "velvinor-menu-button-css", button_css);
    GtkWidget* popover = gtk_popover_menu_new_from_model_full(G_MENU_MODEL(menu.model.get()), GTK_POPOVER_MENU_NESTED);
    const std::string popover_name(shell::menu_popover_name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL, popover_name.c_str(), -1);
    bar->button_ = gtk_menu_button_new();
    g_object_ref_sink(bar->button_);
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(bar->button_), "open-menu-symbolic");
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(bar->button_), popover);
    gtk_widget_add_css_class(bar->button_, button_css_class);
    gtk_widget_set_valign(bar->button_, GTK_ALIGN_CENTER);
    const std::string name(shell::menu_button_name);
    gtk_widget_set_tooltip_text(bar->button_, name.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar->button_), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    // The page keeps the focus when the button is clicked.
    gtk_widget_set_focus_on_click(bar->button_, FALSE);
    if (view) {
        g_signal_connect_object(popover, "closed", G_CALLBACK(return_focus_to_view), view, G_CONNECT_SWAPPED);
    }

    gtk_widget_insert_action_group(GTK_WIDGET(window), menu_action_prefix, G_ACTION_GROUP(menu.actions.get()));

    // Capture phase on the window: these keys reach the menu before the web
    // view, which never lets a key bubble back up once the page has used it.
    // A disabled action lets the key through.
    GtkEventController* before_page = gtk_shortcut_controller_new();
    gtk_event_controller_set_name(before_page, "velvinor-menu-keys-before-page");
    gtk_event_controller_set_propagation_phase(before_page, GTK_PHASE_CAPTURE);
    // Bubble phase: the web view hands a key event that neither the page nor
    // its own key bindings used to the window's bubble-phase shortcut
    // controllers (WebKitGTK 2.50), and without focus in the page the key
    // bubbles here anyway.
    GtkEventController* after_page = gtk_shortcut_controller_new();
    gtk_event_controller_set_name(after_page, "velvinor-menu-keys-after-page");
    gtk_event_controller_set_propagation_phase(after_page, GTK_PHASE_BUBBLE);
    for (auto& [shortcut, order] : shortcuts) {
        GtkEventController* controller = order == shell::KeyOrder::before_page ? before_page : after_page;
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), shortcut);
    }
    GtkShortcutAction* open = gtk_callback_action_new(open_menu, g_object_ref(bar->button_), g_object_unref);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(before_page),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F10, GdkModifierType(0)), open));
    gtk_widget_add_controller(GTK_WIDGET(window), before_page);
    gtk_widget_add_controller(GTK_WIDGET(window), after_page);
    bar->controllers_ = {before_page, after_page};
    return bar;
}

WindowMenuBar::~WindowMenuBar() {
    if (window_) {
        for (GtkEventController* controller : controllers_) gtk_widget_remove_controller(GTK_WIDGET(window_), controller);
        gtk_widget_insert_action_group(GTK_WIDGET(window_), menu_action_prefix, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    if (GtkWidget* parent = gtk_widget_get_parent(button_)) {
        if (GTK_IS_BOX(parent)) {
            gtk_box_remove(GTK_BOX(parent), button_);
        } else {
            gtk_widget_unparent(button_);
        }
    }
    g_object_unref(button_);
}

void WindowMenuBar::popup() { gtk_menu_button_popup(GTK_MENU_BUTTON(button_)); }

}  // namespace velvinor::gtk
