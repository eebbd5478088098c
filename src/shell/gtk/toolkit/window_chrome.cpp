#include "shell/gtk/toolkit/window_chrome.hpp"

#include "host/window_controls_layout.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/display_css.hpp"

#include <string>

namespace velvinor::gtk {
namespace {

constexpr char side_css_class[] = "velvinor-window-chrome";

// The theme's window colour, nearly opaque, behind each side's buttons,
// with a hairline of its text colour and a soft shadow: over a page of the
// theme's own colour it is barely seen, over any other the buttons keep
// the theme's contrast.
constexpr char side_css[] = R"css(
box.velvinor-window-chrome {
  margin: 6px;
  padding: 2px;
  border-radius: 9999px;
  background-color: alpha(@theme_bg_color, 0.92);
  box-shadow: 0 0 0 1px alpha(@theme_fg_color, 0.12), 0 1px 3px alpha(black, 0.3);
}
)css";

std::string decoration_layout(GtkSettings* settings) {
    gchar* layout = nullptr;
    g_object_get(settings, "gtk-decoration-layout", &layout, nullptr);
    GCharPtr held(layout);
    return layout != nullptr ? layout : "";
}

std::size_t index_of(shell::WindowSide side) { return side == shell::WindowSide::start ? 0 : 1; }

}  // namespace

WindowChrome::WindowChrome(GtkOverlay* overlay) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(overlay));
    add_display_css_once(display, "velvinor-window-chrome-css", side_css);
    settings_ = gtk_settings_get_for_display(display);
    for (shell::WindowSide side : {shell::WindowSide::start, shell::WindowSide::end}) {
        const std::size_t i = index_of(side);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(box, side_css_class);
        gtk_widget_set_halign(box, side == shell::WindowSide::start ? GTK_ALIGN_START : GTK_ALIGN_END);
        gtk_widget_set_valign(box, GTK_ALIGN_START);
        // Without a layout of its own the toolkit's controls read the
        // desktop's, and follow it when it changes.
        GtkWidget* controls =
            gtk_window_controls_new(side == shell::WindowSide::start ? GTK_PACK_START : GTK_PACK_END);
        gtk_widget_set_focusable(controls, FALSE);
        gtk_box_append(GTK_BOX(box), controls);
        gtk_overlay_add_overlay(overlay, box);
        g_signal_connect(controls, "notify::empty", G_CALLBACK(&WindowChrome::on_controls_changed), this);
        sides_[i] = GObjectPtr<GtkWidget>::ref(box);
        controls_[i] = GObjectPtr<GtkWidget>::ref(controls);
    }
    g_signal_connect(settings_, "notify::gtk-decoration-layout", G_CALLBACK(&WindowChrome::on_layout_changed), this);
    arrange();
}

WindowChrome::~WindowChrome() {
    g_signal_handlers_disconnect_by_data(settings_, this);
    for (const auto& controls : controls_) g_signal_handlers_disconnect_by_data(controls.get(), this);
}

void WindowChrome::place_menu_button(GtkWidget* button) {
    menu_button_ = button;
    arrange();
}

void WindowChrome::arrange() {
    // The window takes its widgets apart before its chrome goes, and the
    // controls tell of it as they leave: nothing is placed any more.
    for (const auto& side : sides_) {
        if (gtk_widget_get_parent(side.get()) == nullptr) return;
    }
    const std::string layout = decoration_layout(settings_);
    if (menu_button_ != nullptr) {
        const shell::MenuButtonPlace place = shell::menu_button_place(layout);
        GtkWidget* box = sides_[index_of(place.side)].get();
        GtkWidget* after = place.before_buttons ? nullptr : controls_[index_of(place.side)].get();
        GtkWidget* parent = gtk_widget_get_parent(menu_button_);
        if (parent == box) {
            gtk_box_reorder_child_after(GTK_BOX(box), menu_button_, after);
        } else {
            if (parent != nullptr && GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), menu_button_);
            gtk_box_insert_child_after(GTK_BOX(box), menu_button_, after);
        }
    }
    // A side with nothing on it shows no backdrop either.
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        const bool has_menu = menu_button_ != nullptr && gtk_widget_get_parent(menu_button_) == sides_[i].get();
        const bool has_buttons = !gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(controls_[i].get()));
        gtk_widget_set_visible(sides_[i].get(), has_menu || has_buttons);
    }
}

void WindowChrome::on_layout_changed(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowChrome*>(self)->arrange();
}

void WindowChrome::on_controls_changed(GObject*, GParamSpec*, gpointer self) {
    static_cast<WindowChrome*>(self)->arrange();
}

}  // namespace velvinor::gtk
