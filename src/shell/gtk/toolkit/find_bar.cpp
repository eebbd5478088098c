/*
 * Lays a search bar over a web page and drives WebKit's find controller from it. Typing, Enter and
 * the buttons change `state_`, which answers with a FindRequest; request() turns that into
 * controller calls. The controller replies later through signals, whose handlers feed the outcome
 * back into `state_` and redraw the status label. The handlers carry a raw pointer to the bar, so
 * the destructor disconnects those on the field and the controller before the widgets go.
 */
#include "shell/gtk/toolkit/find_bar.hpp"

#include "shell/gtk/toolkit/display_css.hpp"

#include <string>

namespace velvinor::gtk {
namespace {

// bar_css repeats this name in its selectors, so the two change together.
constexpr char bar_css_class[] = "velvinor-find-bar";
constexpr char bar_css[] = R"css(
box.velvinor-find-bar {
  margin: 8px;
  padding: 4px;
  border-radius: 8px;
  background-color: @theme_bg_color;
  box-shadow: 0 1px 4px alpha(black, 0.3);
}
box.velvinor-find-bar label.velvinor-find-status {
  min-width: 90px;
  margin: 0 6px;
}
)css";

// The search and the count share these options, so that the number shown is for the same matches
// the user steps through.
constexpr WebKitFindOptions find_options =
    static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

// An icon alone says nothing to a screen reader, so the tooltip's text is also the accessible
// label. The -1 ends the property list.
void name(GtkWidget* widget, const char* text) {
    gtk_widget_set_tooltip_text(widget, text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

GtkWidget* icon_button(const char* icon, const char* text) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    // The field keeps the focus while the buttons are clicked.
    gtk_widget_set_focus_on_click(button, FALSE);
    name(button, text);
    return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkOverlay* overlay)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
    add_display_css_once(gtk_widget_get_display(GTK_WIDGET(view)), "velvinor-find-bar-css", bar_css);
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_widget_add_css_class(bar_, bar_css_class);
    // With the default fill alignment the bar would stretch over the whole page; this keeps it in
    // the top corner at the end side.
    gtk_widget_set_halign(bar_, GTK_ALIGN_END);
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Поиск на странице", -1);

    field_ = gtk_search_entry_new();
    g_object_set(field_, "placeholder-text", "Найти на странице", nullptr);
    gtk_widget_set_size_request(field_, 220, -1);
    name(field_, "Найти на странице");
    status_ = gtk_label_new("");
    gtk_widget_add_css_class(status_, "velvinor-find-status");
    gtk_widget_add_css_class(status_, "dim-label");
    GtkWidget* previous = icon_button("go-up-symbolic", "Предыдущее совпадение");
    GtkWidget* next = icon_button("go-down-symbolic", "Следующее совпадение");
    GtkWidget* close = icon_button("window-close-symbolic", "Закрыть поиск");
    for (GtkWidget* child : {field_, status_, previous, next, close}) gtk_box_append(GTK_BOX(bar_), child);

    // "changed" comes at each edit, while the entry's own "search-changed" comes after a delay.
    g_signal_connect(field_, "changed", G_CALLBACK(&FindBar::on_changed), this);
    g_signal_connect(field_, "activate", G_CALLBACK(&FindBar::on_activate), this);
    g_signal_connect(field_, "stop-search", G_CALLBACK(&FindBar::on_stop), this);
    // The swapped connection passes the bar as the first argument, and the plus turns the lambda
    // into the plain function pointer that G_CALLBACK can cast.
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->previous(); }), this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->next(); }), this);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);
    // Shift+Enter steps back; the search entry itself knows only Enter.
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the key is seen here before the text widget inside the entry can use it
    // up as a plain Enter.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&FindBar::on_field_key), this);
    gtk_widget_add_controller(field_, keys);

    g_signal_connect(finder_, "found-text", G_CALLBACK(&FindBar::on_found), this);
    g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(&FindBar::on_failed), this);
    g_signal_connect(finder_, "counted-matches", G_CALLBACK(&FindBar::on_counted), this);

    gtk_widget_set_visible(bar_, FALSE);
    // A reference of ours: the window takes its child away before its
    // "destroy", and the bar is taken down after that.
    g_object_ref_sink(bar_);
    gtk_overlay_add_overlay(overlay, bar_);
}

FindBar::~FindBar() {
    // The controller belongs to the view and can outlive the bar, so a late search result must not
    // find a handler here.
    g_signal_handlers_disconnect_by_data(finder_, this);
    g_signal_handlers_disconnect_by_data(field_, this);
    // The overlay may already be going, and its children with it.
    if (gtk_widget_get_parent(bar_) != nullptr) gtk_widget_unparent(bar_);
    g_object_unref(bar_);
}

// The widget's own visible flag is the only record of being open; a hidden parent does not change
// it.
bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

// On a bar already open this takes the focus back and selects the text, so that the next key typed
// replaces it.
void FindBar::open() {
    gtk_widget_set_visible(bar_, TRUE);
    gtk_widget_grab_focus(field_);
    gtk_editable_select_region(GTK_EDITABLE(field_), 0, -1);
    // A text kept from the last time is looked for again: the page may have
    // changed.
    if (!state_.query().empty()) {
        // A copy, so that set_query does not read its argument out of the state it is changing.
        const std::string again = state_.query();
        request(state_.set_query(again));
    }
}

// The field and `state_` keep their text, which open() relies on to repeat the search.
void FindBar::close() {
    if (!is_open()) return;
    gtk_widget_set_visible(bar_, FALSE);
    webkit_find_controller_search_finish(finder_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// With the bar closed the first call only opens it, which already searches for a kept text;
// stepping as well would skip a match.
void FindBar::next() {
    if (!is_open()) {
        open();
        return;
    }
    request(state_.next());
}

void FindBar::previous() {
    if (!is_open()) {
        open();
        return;
    }
    request(state_.previous());
}

void FindBar::request(shell::FindRequest request) {
    switch (request) {
    case shell::FindRequest::none:
        break;
    case shell::FindRequest::clear:
        webkit_find_controller_search_finish(finder_);
        break;
    case shell::FindRequest::search:
        // Both calls return before there is a result: on_found or on_failed answers the first,
        // on_counted the second.
        webkit_find_controller_search(finder_, state_.query().c_str(), find_options, shell::max_counted_matches);
        webkit_find_controller_count_matches(finder_, state_.query().c_str(), find_options,
                                             shell::max_counted_matches);
        break;
    case shell::FindRequest::next:
        webkit_find_controller_search_next(finder_);
        break;
    case shell::FindRequest::previous:
        webkit_find_controller_search_previous(finder_);
        break;
    }
    // Done after each request, also `none` and `clear`, as the state may have changed without a
    // search.
    show_status();
}

void FindBar::show_status() {
    gtk_label_set_text(GTK_LABEL(status_), state_.status().c_str());
    if (state_.failed()) {
        gtk_widget_add_css_class(field_, "error");
    } else {
        gtk_widget_remove_css_class(field_, "error");
    }
}

void FindBar::on_changed(GtkEditable* field, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    bar.request(bar.state_.set_query(gtk_editable_get_text(field)));
}

// The text itself has already gone through on_changed, so Enter only steps.
void FindBar::on_activate(GtkWidget*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    bar.request(bar.state_.next());
}

void FindBar::on_stop(GtkWidget*, gpointer self) { static_cast<FindBar*>(self)->close(); }

gboolean FindBar::on_field_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    // Lock keys are masked out: Shift+Enter with Caps Lock on still steps back, while
    // Ctrl+Shift+Enter leaves two bits set and is passed on.
    const auto modifiers = state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK);
    if (enter && modifiers == GDK_SHIFT_MASK) {
        bar.request(bar.state_.previous());
        // TRUE ends the key's way here; otherwise the entry could also emit "activate" and step
        // forward again.
        return TRUE;
    }
    return FALSE;
}

// The count that comes with this signal is ignored; the number is taken from on_counted.
void FindBar::on_found(WebKitFindController*, guint, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    bar.state_.found();
    bar.show_status();
}

void FindBar::on_failed(WebKitFindController*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    bar.state_.not_found();
    bar.show_status();
}

void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    // The controller names a count past its limit G_MAXUINT.
    const bool more = matches == G_MAXUINT || matches > shell::max_counted_matches;
    // Were the limit 1000, a count of 1000 would be stored as exact, and G_MAXUINT as 1000 with
    // `more` set.
    bar.state_.counted(more ? shell::max_counted_matches : matches, more);
    bar.show_status();
}

}  // namespace velvinor::gtk
