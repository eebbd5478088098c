#include "shell/gtk/toolkit/download_notice.hpp"

#include <utility>

namespace velvinor::gtk {
namespace {

// Long enough to read a sentence twice.
constexpr guint shown_seconds = 8;

}  // namespace

DownloadNotice::~DownloadNotice() { hide(); }

void DownloadNotice::show(const std::string& text, std::optional<NoticeAction> action) {
    if (notice_ == nullptr) {
        // The theme's in-app notification: the dark rounded box of the
        // loading bar's "osd" kin, centred over the page's bottom edge.
        // Held while shown, so that taking it away is safe also while the
        // overlay is on its way out and takes its children with it.
        notice_ = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)));
        gtk_widget_add_css_class(notice_, "app-notification");
        gtk_widget_add_css_class(notice_, "osd");
        gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(notice_, GTK_ALIGN_END);
        gtk_widget_set_margin_bottom(notice_, 24);
        gtk_widget_set_margin_start(notice_, 24);
        gtk_widget_set_margin_end(notice_, 24);
        label_ = gtk_label_new(nullptr);
        gtk_label_set_wrap(GTK_LABEL(label_), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
        gtk_widget_set_margin_top(label_, 10);
        gtk_widget_set_margin_bottom(label_, 10);
        gtk_widget_set_margin_start(label_, 16);
        gtk_widget_set_margin_end(label_, 16);
        gtk_box_append(GTK_BOX(notice_), label_);
        button_ = gtk_button_new();
        gtk_widget_set_valign(button_, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_end(button_, 10);
        // The page keeps the keyboard focus.
        gtk_widget_set_focus_on_click(button_, FALSE);
        g_signal_connect(button_, "clicked", G_CALLBACK(&DownloadNotice::on_button_clicked), this);
        gtk_box_append(GTK_BOX(notice_), button_);
        GtkGesture* click = gtk_gesture_click_new();
        g_signal_connect(click, "pressed", G_CALLBACK(&DownloadNotice::on_pressed), this);
        gtk_widget_add_controller(notice_, GTK_EVENT_CONTROLLER(click));
        gtk_overlay_add_overlay(overlay_, notice_);
    }
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_set_visible(button_, action.has_value());
    if (action) gtk_button_set_label(GTK_BUTTON(button_), action->label.c_str());
    action_ = action ? std::move(action->run) : nullptr;
    if (timeout_ != 0) g_source_remove(timeout_);
    timeout_ = g_timeout_add_seconds(shown_seconds, &DownloadNotice::on_timeout, this);
}

void DownloadNotice::hide() {
    if (timeout_ != 0) g_source_remove(timeout_);
    timeout_ = 0;
    if (notice_ == nullptr) return;
    GtkWidget* notice = notice_;
    notice_ = nullptr;
    label_ = nullptr;
    button_ = nullptr;
    action_ = nullptr;
    if (gtk_widget_get_parent(notice) == GTK_WIDGET(overlay_)) gtk_overlay_remove_overlay(overlay_, notice);
    g_object_unref(notice);
}

gboolean DownloadNotice::on_timeout(gpointer self) {
    auto& notice = *static_cast<DownloadNotice*>(self);
    notice.timeout_ = 0;
    notice.hide();
    return G_SOURCE_REMOVE;
}

void DownloadNotice::on_pressed(GtkGestureClick*, int, double x, double y, gpointer self) {
    auto& notice = *static_cast<DownloadNotice*>(self);
    // The notice's gesture hears a press on its button first, and the
    // button acts only at the release: the notice stays for it.
    GtkWidget* pressed = notice.notice_ != nullptr ? gtk_widget_pick(notice.notice_, x, y, GTK_PICK_DEFAULT) : nullptr;
    if (pressed != nullptr && (pressed == notice.button_ || gtk_widget_is_ancestor(pressed, notice.button_))) return;
    notice.hide();
}

void DownloadNotice::on_button_clicked(GtkButton*, gpointer self) {
    auto& notice = *static_cast<DownloadNotice*>(self);
    // Taken first: the notice and its action go before the action runs.
    std::function<void()> action = std::exchange(notice.action_, nullptr);
    notice.hide();
    if (action) action();
}

}  // namespace velvinor::gtk
