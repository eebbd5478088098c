#include "shell/gtk/toolkit/downloads.hpp"

#include "host/download_report.hpp"
#include "shell/gtk/toolkit/show_in_folder.hpp"

#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace velvinor::gtk {
namespace {

// What the view carries for the downloads: its window's rules.
constexpr char rules_key[] = "velvinor-download-rules";

struct ViewRules {
    shell::DownloadCheck may_download;
    shell::DownloadName download_name;
    shell::DialogTurnRule save_dialog_turn;
    shell::DownloadFailureText failure_text;
    shell::DownloadFolderRule download_folder;
    shell::DownloadFinishedText finished_text;
    shell::FolderOpener open_folder;
    AddressParser parse_address;
    // Shows a notice over the window's page.
    NoticeShower show_notice;
    // The download links its top document announced, newest last, each
    // taken by the first download of its address.
    std::deque<std::string> top_links;
};

// Enough for the clicks of a burst; a page that clicks more in one go
// loses the oldest, whose downloads are then refused.
constexpr std::size_t top_links_kept = 16;

const char* request_uri(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

void report_refusal(std::string_view address, const Error& why) {
    shell::report_download(shell::DownloadEnd::refused, address, why.text);
}

void report_failure(std::string_view address, const std::string& why) {
    shell::report_download(shell::DownloadEnd::failed, address, why);
}

ViewRules* rules_of(WebKitWebView* view) {
    return view != nullptr ? static_cast<ViewRules*>(g_object_get_data(G_OBJECT(view), rules_key)) : nullptr;
}

// Which frame of `view` a download of `request` began in (WebKitGTK 2.50):
//  - one that began as a navigation's response carries the request's
//    Sec-Fetch-Dest, "document" for the top frame and "iframe" for a frame;
//  - one started by a link's download attribute carries no Sec-Fetch-*
//    header and no frame. If the top document announced a link to its
//    address (link_catcher.js), it is the top frame's. An http(s) one
//    carries the Referer of the document that holds the link, which for a
//    link of the top document is the view's address; a blob: or data: one
//    carries no header at all;
//  - anything else cannot be placed: a frame of the app's origin makes the
//    same addresses as the app.
shell::DownloadFrame frame_of(WebKitWebView* view, WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* destination = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    if (destination != nullptr) {
        return g_strcmp0(destination, "document") == 0 ? shell::DownloadFrame::top : shell::DownloadFrame::frame;
    }
    if (ViewRules* rules = rules_of(view)) {
        auto announced = std::find(rules->top_links.begin(), rules->top_links.end(), request_uri(request));
        if (announced != rules->top_links.end()) {
            rules->top_links.erase(announced);
            return shell::DownloadFrame::top;
        }
    }
    const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* shown = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    if (referrer == nullptr || shown == nullptr) return shell::DownloadFrame::unknown;
    return g_strcmp0(referrer, shown) == 0 ? shell::DownloadFrame::top : shell::DownloadFrame::frame;
}

// The folder the dialog opens in, as the rules of the view's window choose
// from the user's folders (XDG's download folder).
GObjectPtr<GFile> start_folder(WebKitWebView* view) {
    shell::DownloadFolders found;
    found.home = g_get_home_dir();
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        found.downloads = downloads;
        found.downloads_exists = g_file_test(downloads, G_FILE_TEST_IS_DIR);
    }
    const ViewRules* rules = rules_of(view);
    const std::string folder = rules != nullptr && rules->download_folder ? rules->download_folder(found) : found.home;
    return GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
}

// The rules of the view's window decide.
Status check(WebKitWebView* view, std::string_view address, shell::DownloadFrame frame) {
    const ViewRules* rules = rules_of(view);
    if (rules == nullptr || !rules->may_download) return Error{"no window of the program started it"};
    return rules->may_download(shell::DownloadStart{rules->parse_address(address), frame});
}

// The name the save dialog offers for the engine's suggestion.
std::string offered_name(WebKitWebView* view, const char* suggested) {
    const std::string_view engine_name = suggested != nullptr ? suggested : "";
    const ViewRules* rules = rules_of(view);
    if (rules == nullptr || !rules->download_name) return std::string(engine_name);
    return rules->download_name(engine_name);
}

// As the engine reads the header: the disposition type before any
// parameter, in any letter case.
bool is_attachment(const char* disposition) {
    if (disposition == nullptr) return false;
    std::string_view type(disposition);
    type = type.substr(0, type.find(';'));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!type.empty() && blank(type.front())) type.remove_prefix(1);
    while (!type.empty() && blank(type.back())) type.remove_suffix(1);
    return type.size() == 10 && g_ascii_strncasecmp(type.data(), "attachment", 10) == 0;
}

}  // namespace

DownloadPrompts::DownloadPrompts(WebKitNetworkSession* session)
    : session_(session) {
    g_signal_connect(session_, "download-started", G_CALLBACK(&DownloadPrompts::on_started), this);
}

DownloadPrompts::~DownloadPrompts() {
    g_signal_handlers_disconnect_by_data(session_, this);
    for (const auto& entry : downloads_) {
        g_signal_handlers_disconnect_by_data(entry->download.get(), this);
    }
    // What the user has not answered has no destination; the engine would
    // otherwise pick one itself once we are gone.
    std::deque<WebKitDownload*> unanswered = std::exchange(waiting_, {});
    if (WebKitDownload* asked = asking_.download) {
        stop_asking(asked);
        unanswered.push_front(asked);
    }
    for (WebKitDownload* download : unanswered) webkit_download_cancel(download);
}

DownloadPrompts::Download* DownloadPrompts::find(WebKitDownload* download) {
    auto found = std::find_if(downloads_.begin(), downloads_.end(),
                              [download](const auto& entry) { return entry->download.get() == download; });
    return found != downloads_.end() ? found->get() : nullptr;
}

void DownloadPrompts::on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto& self = *static_cast<DownloadPrompts*>(data);
    auto entry = std::make_unique<Download>();
    entry->download = GObjectPtr<WebKitDownload>::ref(download);
    // Connected for every download, also a refused one: without a handler
    // that claims the decision the engine saves into the download folder on
    // its own.
    g_signal_connect(download, "decide-destination", G_CALLBACK(&DownloadPrompts::on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(&DownloadPrompts::on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(&DownloadPrompts::on_finished), data);

    WebKitURIRequest* request = webkit_download_get_request(download);
    const std::string address = request_uri(request);
    WebKitWebView* view = webkit_download_get_web_view(download);
    const shell::DownloadFrame frame = frame_of(view, request);
    // The top document's announcement of a link travels on another path
    // than the download, and may come after it: one that cannot be placed
    // yet is checked once more when it asks for its destination, which it
    // does only after the response has arrived.
    if (view != nullptr && frame == shell::DownloadFrame::unknown) {
        entry->placed = false;
        self.downloads_.push_back(std::move(entry));
        return;
    }
    Status checked = view != nullptr ? gtk::check(view, address, frame)
                                     : Status(Error{"no window of the program started it"});
    entry->allowed = checked.ok();
    self.downloads_.push_back(std::move(entry));
    if (!checked) {
        report_refusal(address, checked.error());
        webkit_download_cancel(download);
    }
}

gboolean DownloadPrompts::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& self = *static_cast<DownloadPrompts*>(data);
    Download* entry = self.find(download);
    if (entry != nullptr && !entry->placed) {
        entry->placed = true;
        WebKitURIRequest* request = webkit_download_get_request(download);
        WebKitWebView* view = webkit_download_get_web_view(download);
        const std::string address = request_uri(request);
        Status checked = gtk::check(view, address, frame_of(view, request));
        entry->allowed = checked.ok();
        if (!checked) report_refusal(address, checked.error());
    }
    if (entry == nullptr || !entry->allowed) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // Claimed now and answered once the user has chosen (WebKitGTK 2.40 and
    // later wait for webkit_download_set_destination). The engine keeps what
    // arrives meanwhile to itself: no file exists before the choice.
    WebKitWebView* view = webkit_download_get_web_view(download);
    const ViewRules* rules = rules_of(view);
    const shell::SaveDialogQueue queue{self.asking_.download != nullptr, self.waiting_.size(), self.refusal_told_};
    const shell::DialogTurn turn = rules != nullptr && rules->save_dialog_turn ? rules->save_dialog_turn(queue)
                                                                               : shell::DialogTurn{};
    if (turn.kind == shell::DialogTurn::Kind::refuse) {
        if (turn.report) {
            self.refusal_told_ = true;
            report_refusal(request_uri(webkit_download_get_request(download)), *turn.report);
        }
        webkit_download_cancel(download);
        return TRUE;
    }
    entry->offered_name = offered_name(view, suggested);
    self.waiting_.push_back(download);
    self.show_next();
    return TRUE;
}

void DownloadPrompts::show_next() {
    while (asking_.download == nullptr && !waiting_.empty()) {
        WebKitDownload* download = waiting_.front();
        waiting_.pop_front();
        Download* entry = find(download);
        WebKitWebView* view = webkit_download_get_web_view(download);
        GtkRoot* root = view != nullptr ? gtk_widget_get_root(GTK_WIDGET(view)) : nullptr;
        if (entry == nullptr || root == nullptr || !GTK_IS_WINDOW(root)) {
            // Its window has gone: nobody is left to ask.
            webkit_download_cancel(download);
            continue;
        }
        GtkWindow* parent = GTK_WINDOW(root);
        // GTK 4.8 has no GtkFileDialog. The native chooser uses the desktop's
        // portal where there is one, else GTK's own dialog; in save mode both
        // ask before replacing a file.
        auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            "Сохранить файл", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Сохранить", "_Отмена"));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        gtk_file_chooser_set_current_folder(chooser, start_folder(view).get(), nullptr);
        gtk_file_chooser_set_current_name(chooser, entry->offered_name.c_str());
        g_signal_connect(dialog.get(), "response", G_CALLBACK(&DownloadPrompts::on_response), this);
        g_signal_connect(parent, "destroy", G_CALLBACK(&DownloadPrompts::on_parent_destroy), this);
        asking_ = Asking{download, std::move(dialog), parent};
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(asking_.dialog.get()));
    }
}

void DownloadPrompts::stop_asking(WebKitDownload* download) {
    if (asking_.download != download) return;
    Asking ended = std::exchange(asking_, Asking{});
    g_signal_handlers_disconnect_by_data(ended.dialog.get(), this);
    g_signal_handlers_disconnect_by_data(ended.parent, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(ended.dialog.get()));
}

void DownloadPrompts::answer(bool accepted) {
    WebKitDownload* download = asking_.download;
    // The user has had a turn: the next burst that overflows the queue is
    // told again.
    refusal_told_ = false;
    GObjectPtr<GFile> file;
    if (accepted) file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(asking_.dialog.get())));
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    auto keep = GObjectPtr<WebKitDownload>::ref(download);
    stop_asking(download);
    if (path.get() != nullptr) {
        if (Download* entry = find(download)) {
            entry->chosen_path = path.get();
            entry->replaces = g_file_test(path.get(), G_FILE_TEST_EXISTS);
        }
        // The dialog has asked about replacing a file of that name already.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, path.get());
    } else {
        webkit_download_cancel(download);
    }
    show_next();
}

void DownloadPrompts::on_response(GtkNativeDialog*, int response, gpointer data) {
    static_cast<DownloadPrompts*>(data)->answer(response == GTK_RESPONSE_ACCEPT);
}

void DownloadPrompts::on_parent_destroy(GtkWidget*, gpointer data) {
    // The window that asked has closed: so has the question.
    static_cast<DownloadPrompts*>(data)->answer(false);
}

void DownloadPrompts::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    // Cancelled (by the user, by us) or broken off: a question still open
    // about it has no answer any more.
    auto& self = *static_cast<DownloadPrompts*>(data);
    if (Download* entry = self.find(download); entry != nullptr && !entry->chosen_path.empty()) {
        self.tell_failure(download, *entry, error);
    }
    std::erase(self.waiting_, download);
    if (self.asking_.download == download) {
        self.stop_asking(download);
        self.show_next();
    }
}

void DownloadPrompts::tell_failure(WebKitDownload* download, Download& entry, const GError* error) {
    const std::string path = std::exchange(entry.chosen_path, {});
    // Cancelled by us, or by the program on its way out: nothing to tell.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    // WebKitGTK 2.50 removes what it wrote itself; a file left at a place
    // that held none before the choice is still the download's. One that
    // was there before (the user agreed to replace it) is left alone.
    if (!entry.replaces && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) g_unlink(path.c_str());

    // The engine's word is thin (a blob's failed write comes as a cancelled
    // load), so the folder is looked at as well.
    shell::DownloadFailureFacts facts;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
        facts.engine = shell::DownloadFailureFacts::Engine::destination;
    } else if (error != nullptr && (error->domain == WEBKIT_NETWORK_ERROR ||
                                    g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))) {
        facts.engine = shell::DownloadFailureFacts::Engine::network;
    }
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    facts.folder_writable = g_access(folder.get(), W_OK) == 0;
    auto folder_file = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.get()));
    auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_filesystem_info(
        folder_file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr));
    if (info && g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE)) {
        facts.free_bytes = g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
    }
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
        if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
            facts.expected_bytes = length;
        }
    }
    facts.received_bytes = webkit_download_get_received_data_length(download);

    GCharPtr name(g_filename_display_basename(path.c_str()));
    const ViewRules* rules = rules_of(webkit_download_get_web_view(download));
    const std::string address = request_uri(webkit_download_get_request(download));
    if (rules == nullptr || !rules->failure_text) {
        report_failure(address, error != nullptr ? error->message : "the engine gave no reason");
        return;
    }
    const shell::DownloadFailureReport report = rules->failure_text(name.get(), facts);
    report_failure(address, report.reason);
    if (rules->show_notice) rules->show_notice(report.notice, std::nullopt);
}

void DownloadPrompts::tell_finished(WebKitDownload* download, Download& entry) {
    const std::string path = std::exchange(entry.chosen_path, {});
    const ViewRules* rules = rules_of(webkit_download_get_web_view(download));
    if (rules == nullptr || !rules->finished_text || !rules->show_notice) return;
    GCharPtr name(g_filename_display_basename(path.c_str()));
    const shell::FinishedDownloadNotice notice = rules->finished_text(name.get());
    rules->show_notice(notice.text, NoticeAction{notice.show_in_folder, [path, open_folder = rules->open_folder] {
                                                     show_in_folder(path, open_folder);
                                                 }});
}

void DownloadPrompts::on_finished(WebKitDownload* download, gpointer data) {
    // Emitted last, after a failure too.
    auto& self = *static_cast<DownloadPrompts*>(data);
    // A failure has been told and its path forgotten: what still has one
    // was written in full.
    if (Download* entry = self.find(download); entry != nullptr && !entry->chosen_path.empty()) {
        self.tell_finished(download, *entry);
    }
    std::erase(self.waiting_, download);
    if (self.asking_.download == download) {
        self.stop_asking(download);
        self.show_next();
    }
    g_signal_handlers_disconnect_by_data(download, data);
    std::erase_if(self.downloads_, [download](const auto& entry) { return entry->download.get() == download; });
}

void note_download_rules(WebKitWebView* view, const shell::WindowSettings& settings, AddressParser parse_address,
                         NoticeShower show_notice) {
    g_object_set_data_full(G_OBJECT(view), rules_key,
                           new ViewRules{settings.may_download, settings.download_name, settings.save_dialog_turn,
                                         settings.download_failure_text, settings.download_folder,
                                         settings.download_finished_text, settings.open_folder,
                                         std::move(parse_address), std::move(show_notice), {}},
                           [](gpointer held) { delete static_cast<ViewRules*>(held); });
}

void note_top_download_link(WebKitWebView* view, std::string uri) {
    ViewRules* rules = rules_of(view);
    if (rules == nullptr) return;
    if (rules->top_links.size() == top_links_kept) rules->top_links.pop_front();
    rules->top_links.push_back(std::move(uri));
}

bool refuse_frame_download(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition")
                                                 : nullptr;
    if (!is_attachment(disposition)) return false;
    const std::string address = request_uri(webkit_response_policy_decision_get_request(decision));
    Status checked = check(view, address, shell::DownloadFrame::frame);
    if (checked) return false;
    report_refusal(address, checked.error());
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

}  // namespace velvinor::gtk
