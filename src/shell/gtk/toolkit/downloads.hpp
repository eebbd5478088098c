// Downloads: nothing reaches the disk but where the user chose in a save
// dialog, and only for downloads that the shell's rules let ask. Toolkit
// module only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/download_notice.hpp"
#include "shell/gtk/ui_backend.hpp"

namespace velvinor::gtk {

// Takes every download of one network session: checks it with the rules,
// refuses it or asks the user where to save it, one save dialog at a time
// (a few others wait their turn, the rules refuse the rest), modal to the
// window whose page started it.
// Main thread.
class DownloadPrompts {
public:
    // `session` must outlive the object.
    explicit DownloadPrompts(WebKitNetworkSession* session);
    DownloadPrompts(const DownloadPrompts&) = delete;
    DownloadPrompts& operator=(const DownloadPrompts&) = delete;
    // Cancels every download that still waits for the user's answer.
    ~DownloadPrompts();

private:
    struct Download {
        GObjectPtr<WebKitDownload> download;
        bool allowed = false;
        // False until the rules have been asked about it.
        bool placed = true;
        // From the engine's decide-destination on: the name the dialog offers.
        std::string offered_name;
        // From the user's choice until the download ends: where it goes.
        std::string chosen_path;
        // A file was there already, which the user agreed to replace.
        bool replaces = false;
    };
    struct Asking {
        WebKitDownload* download = nullptr;
        GObjectPtr<GtkFileChooserNative> dialog;
        GtkWindow* parent = nullptr;
    };

    Download* find(WebKitDownload* download);
    void show_next();
    // Ends the question about `download` when one is open: the dialog goes.
    void stop_asking(WebKitDownload* download);
    void answer(bool accepted);
    // A download the user chose a place for has failed: the window says
    // so, and what was written of it goes.
    void tell_failure(WebKitDownload* download, Download& entry, const GError* error);
    // A download the user chose a place for has been written in full: the
    // window says so, with a button that shows the file in its folder.
    void tell_finished(WebKitDownload* download, Download& entry);

    static void on_started(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
    static void on_failed(WebKitDownload* download, GError* error, gpointer self);
    static void on_finished(WebKitDownload* download, gpointer self);
    static void on_response(GtkNativeDialog* dialog, int response, gpointer self);
    static void on_parent_destroy(GtkWidget* parent, gpointer self);

    WebKitNetworkSession* session_;
    std::vector<std::unique_ptr<Download>> downloads_;
    std::deque<WebKitDownload*> waiting_;
    Asking asking_;
    // A download refused for a full queue has been told since the user last
    // answered the dialog.
    bool refusal_told_ = false;
};

// Shows a notice over the page of a window, with a button when there is
// an action.
using NoticeShower = std::function<void(const std::string& text, std::optional<NoticeAction> action)>;

// Notes the rules of the window of `view` (its settings'): its downloads
// are checked with `may_download`, offered under `download_name`'s name
// (the engine's suggestion without one) and wait for the dialog or are
// refused as `save_dialog_turn` says (without one, each waits). A view
// without rules has every download refused. Main thread.
void note_download_rules(WebKitWebView* view, const shell::WindowSettings& settings, AddressParser parse_address,
                         NoticeShower show_notice);

// Notes that the top document of `view` had a link to `uri` with a
// download attribute clicked: the first download of that address is the
// top frame's. Main thread.
void note_top_download_link(WebKitWebView* view, std::string uri);

// For a frame's response (not the top frame's): true when it would have
// become a download, in which case the decision has been ignored. The
// engine turns a frame's attachment into a download without asking anyone.
bool refuse_frame_download(WebKitWebView* view, WebKitResponsePolicyDecision* decision);

}  // namespace velvinor::gtk
