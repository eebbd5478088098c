#include "shell/gtk/toolkit/window_keys.hpp"

#include <utility>

namespace velvinor::gtk {
namespace {

constexpr guint back_button = 8;
constexpr guint forward_button = 9;

GdkModifierType modifiers_of(GdkModifierType state) {
    return static_cast<GdkModifierType>(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK |
                                                 GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK));
}

}  // namespace

WindowKeys::WindowKeys(GtkWindow* window, WebKitWebView* view, GtkOverlay* overlay, WindowKeyHooks hooks)
    : window_(window), view_(view), hooks_(std::move(hooks)), find_bar_(view, overlay) {
    // Capture phase on the window: before the web view, which never lets a
    // key bubble back once the page has used it, and also while the find
    // bar's field has the focus.
    keys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_name(keys_, "velvinor-window-keys");
    gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
    g_signal_connect(keys_, "key-pressed", G_CALLBACK(&WindowKeys::on_key), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), keys_);

    // Capture phase on the view, and the events taken: a Ctrl+wheel zooms
    // and does not also scroll the page, the back and forward buttons step
    // and reach the page as no click. WebKitGTK 2.50 itself neither zooms on
    // Ctrl+wheel nor steps on these buttons (tried with this controller off).
    pointer_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pointer_, GTK_PHASE_CAPTURE);
    g_signal_connect(pointer_, "event", G_CALLBACK(&WindowKeys::on_view_event), this);
    gtk_widget_add_controller(GTK_WIDGET(view_), pointer_);
}

WindowKeys::~WindowKeys() {
    g_signal_handlers_disconnect_by_data(keys_, this);
    g_signal_handlers_disconnect_by_data(pointer_, this);
}

gboolean WindowKeys::on_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                            gpointer self) {
    auto& keys = *static_cast<WindowKeys*>(self);
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    // As GTK matches a shortcut: also with another layout than the first
    // one active (Ctrl+F is the F key also while Russian is typed), and
    // with the case of a letter folded.
    auto is = [event](guint wanted, GdkModifierType modifiers) {
        return event != nullptr && gdk_key_event_matches(event, wanted, modifiers) != GDK_KEY_MATCH_NONE;
    };
    const GdkModifierType modifiers = modifiers_of(state);
    const bool ctrl = modifiers == GDK_CONTROL_MASK;
    const bool alt = modifiers == GDK_ALT_MASK;
    constexpr auto control_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

    if (is(GDK_KEY_f, GDK_CONTROL_MASK)) {
        keys.find_bar_.open();
    } else if (is(GDK_KEY_g, GDK_CONTROL_MASK)) {
        keys.find_bar_.next();
    } else if (is(GDK_KEY_g, control_shift)) {
        keys.find_bar_.previous();
    } else if (is(GDK_KEY_p, GDK_CONTROL_MASK)) {
        keys.print();
    } else if (alt && (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left)) {
        keys.step_history(true);
    } else if (alt && (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right)) {
        keys.step_history(false);
    } else if (modifiers == 0 && keyval == GDK_KEY_F5) {
        keys.view_key(shell::ViewKey::refresh);
    } else if (ctrl && keyval == GDK_KEY_KP_Add) {
        keys.view_key(shell::ViewKey::zoom_in);
    } else if (ctrl && keyval == GDK_KEY_KP_Subtract) {
        keys.view_key(shell::ViewKey::zoom_out);
    } else if (ctrl && (keyval == GDK_KEY_KP_0 || keyval == GDK_KEY_KP_Insert)) {
        // KP_Insert is the same key with Num Lock off.
        keys.view_key(shell::ViewKey::zoom_reset);
    } else {
        return FALSE;
    }
    return TRUE;
}

gboolean WindowKeys::on_view_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto& keys = *static_cast<WindowKeys*>(self);
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
        const guint button = gdk_button_event_get_button(event);
        if (button != back_button && button != forward_button) return FALSE;
        if (type == GDK_BUTTON_PRESS) keys.step_history(button == back_button);
        return TRUE;
    }
    if (type != GDK_SCROLL) return FALSE;
    if (modifiers_of(gdk_event_get_modifier_state(event)) != GDK_CONTROL_MASK) return FALSE;
    // X11 sends a wheel both as smooth deltas and as emulated clicks; one
    // of them is counted.
    if (gdk_event_get_pointer_emulated(event)) return TRUE;
    double delta = 0;
    shell::WheelUnit unit = shell::WheelUnit::notch;
    switch (gdk_scroll_event_get_direction(event)) {
    case GDK_SCROLL_UP:
        delta = -1;
        break;
    case GDK_SCROLL_DOWN:
        delta = 1;
        break;
    case GDK_SCROLL_SMOOTH: {
        double dx = 0;
        gdk_scroll_event_get_deltas(event, &dx, &delta);
        if (gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_SURFACE) unit = shell::WheelUnit::point;
        break;
    }
    default:
        return TRUE;
    }
    switch (keys.wheel_.feed(delta, unit, gdk_event_get_time(event))) {
    case shell::ZoomStep::in:
        keys.view_key(shell::ViewKey::zoom_in);
        break;
    case shell::ZoomStep::out:
        keys.view_key(shell::ViewKey::zoom_out);
        break;
    case shell::ZoomStep::none:
        break;
    }
    return TRUE;
}

void WindowKeys::print() {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    // Modal for the window; the operation keeps itself until printing ends.
    webkit_print_operation_run_dialog(operation, window_);
    g_object_unref(operation);
}

void WindowKeys::step_history(bool back) {
    if (!hooks_.may_step_history) return;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
    WebKitBackForwardListItem* item = back ? webkit_back_forward_list_get_back_item(list)
                                           : webkit_back_forward_list_get_forward_item(list);
    if (item == nullptr) return;
    const char* address = webkit_back_forward_list_item_get_uri(item);
    if (address == nullptr || !hooks_.may_step_history(address)) return;
    webkit_web_view_go_to_back_forward_list_item(view_, item);
}

void WindowKeys::view_key(shell::ViewKey key) {
    if (hooks_.view_key) hooks_.view_key(key);
}

}  // namespace velvinor::gtk
