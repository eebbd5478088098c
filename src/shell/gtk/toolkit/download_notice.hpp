// A short notice over the bottom of the page, for what the user should
// know but need not answer (a download that ended), with at most one
// button. It goes by itself after a few seconds, or at a click. Toolkit
// module only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace velvinor::gtk {

// The notice's button: its label, and what a press does (the notice goes
// then).
struct NoticeAction {
    std::string label;
    std::function<void()> run;
};

class DownloadNotice {
public:
    // `overlay` holds the page; the notice is laid over it. Main thread.
    explicit DownloadNotice(GtkOverlay* overlay) : overlay_(overlay) {}
    DownloadNotice(const DownloadNotice&) = delete;
    DownloadNotice& operator=(const DownloadNotice&) = delete;
    // Takes the notice away, if one is shown.
    ~DownloadNotice();

    // Shows `text`, and `action`'s button when there is one, in place of a
    // notice shown already. Main thread.
    void show(const std::string& text, std::optional<NoticeAction> action = std::nullopt);

private:
    void hide();
    static gboolean on_timeout(gpointer self);
    static void on_pressed(GtkGestureClick* gesture, int presses, double x, double y, gpointer self);
    static void on_button_clicked(GtkButton* button, gpointer self);

    GtkOverlay* overlay_;
    // Owned by the overlay while shown.
    GtkWidget* notice_ = nullptr;
    GtkWidget* label_ = nullptr;
    GtkWidget* button_ = nullptr;
    std::function<void()> action_;
    guint timeout_ = 0;
};

}  // namespace velvinor::gtk
