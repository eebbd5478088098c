// What a window's page tells and is told about its loads, its process and
// its downloads, as plain values: a backend translates its engine's signals
// into these and carries out the answers; the rules that give the answers
// are the program's (app/page_recovery.hpp, app/download_policy.hpp) and
// reach the window through its settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"
#include "util/result.hpp"

namespace velvinor::shell {

// Why a load of the app did not give the page a document.
enum class LoadFailure {
    network_down,         // the machine has no network
    no_answer,            // the server refused, could not be found or did not answer in time
    insecure_connection,  // the server's certificate was not accepted
    server_error,         // the server answered with a status of 500 or above (or 429)
    incomplete,           // the document answered, but its load did not finish in time
    left_app,             // the load was sent to another origin before the app showed
    too_large,            // the document grew past the size no document of the app reaches
    other,
};

// What ended a load before any answer, in the terms of its connection, as
// the engine tells it: the program tells the reason from it.
enum class ConnectionFault {
    unknown,              // the engine's error says nothing the program can use
    network_unreachable,  // no route out of the machine
    host_not_found,       // the name did not resolve
    refused,              // nothing accepted the connection, or no route to the host
    timed_out,
    closed,               // the other end closed or reset the connection, TLS handshake included
    tls_failed,           // TLS did not come about, for a reason other than the certificate
    certificate_rejected, // the server's certificate was not accepted
};

struct ErrorViewText {
    std::string title;   // says that the app could not be reached
    std::string reason;  // says why, in one sentence
    std::string retry;   // the label of the button that loads the page again
};

// Whether a top-frame answer of the app with this HTTP status is shown as
// the shell's error view (which retries) instead of as the server's page: a
// server error, or "too many requests". Inline, for backends that link none
// of the program's code.
inline bool answer_shows_error_view(long status) { return status == 429 || (status >= 500 && status <= 599); }

// A monotonic clock's reading; the backend picks the epoch.
using RecoveryTime = std::chrono::milliseconds;

struct PageEvent {
    enum class Kind {
        load_started,       // the top frame began a load
        load_committed,     // the top frame shows the new document at `address`
        load_finished,      // the top frame's load ended: the document and all it loads are in
        load_failed,        // the top frame's load of `address` failed for `failure`
        load_abandoned,     // the load was stopped or refused before it showed anything
        web_process_ended,  // the page's process is gone; `detail` says how
        network_available,  // the system says the network is (back) up
        retry_pressed,      // the error view's button
        reload_requested,   // the program asks to load the page again (Webview::reload)
        timer,              // the time that the last output asked to be woken at
        document_received,  // the top frame's loading document has `bytes` so far
    };
    Kind kind = Kind::timer;
    RecoveryTime now{0};
    std::optional<url::Url> address;
    // For load_failed: the reason when the backend knows it from the answer
    // (server_error); otherwise `other`, and the program tells the reason
    // from `fault`.
    LoadFailure failure = LoadFailure::other;
    ConnectionFault fault = ConnectionFault::unknown;
    int status = 0;      // the HTTP status for LoadFailure::server_error
    // Of that answer, as sent (empty when absent): its Retry-After and Date
    // headers.
    std::string retry_after;
    std::string date;
    std::string detail;  // the engine's words, for the line on standard error
    std::uint64_t bytes = 0;  // for document_received
};

// What the window shows after an event, in full, and what it does once.
struct PageRecoveryOutput {
    std::optional<ErrorViewText> error_view;  // shown over the page when set
    bool loading_indicator = false;
    // False while the page has no live document of its own that has
    // finished loading (its process ended, a load failed or still runs, the
    // error view covers it): a script sent to it then would be lost, or
    // would reach a document whose own scripts have not all run yet, so the
    // window refuses scripts and the caller loads an address instead.
    bool page_takes_scripts = false;
    // Deliver a Kind::timer event at this time (and replace any earlier wish).
    std::optional<RecoveryTime> wake_at;

    // Done after the view has been updated, in this order.
    bool stop_loading = false;
    // The page's process holds what the stopped document brought (an answer
    // without end leaves a backlog it would parse for minutes): end it, so
    // that the next load gets a fresh one. Not told back as
    // web_process_ended. A backend that cannot end it only stops the load.
    bool end_page_process = false;
    std::optional<url::Url> load;
    std::vector<std::string> report_lines;  // each one line for standard error
};

// A window's recovery as the window asks it, once per event. Main thread.
using PageRecoveryHook = std::function<PageRecoveryOutput(const PageEvent& event)>;

// Where the engine says a download began.
enum class DownloadFrame {
    // A response to the top frame's navigation that the page cannot show.
    top,
    // A response to a frame's navigation.
    frame,
    // A link's download attribute starts the transfer without any
    // navigation, from whichever frame holds the link; `top` or `frame`
    // when the backend can tell which, else this.
    unknown,
};

struct DownloadStart {
    // The address the download was asked for; none when the engine's text
    // does not parse.
    std::optional<url::Url> address;
    DownloadFrame frame = DownloadFrame::unknown;
};

// Where the save dialog stands when another download asks where to go.
struct SaveDialogQueue {
    bool asking = false;        // a dialog is open
    std::size_t waiting = 0;    // downloads that wait for it, besides the one asked about
    // A refusal has been told on standard error since the user last
    // answered the dialog.
    bool refusal_told = false;
};

struct DialogTurn {
    enum class Kind {
        ask,     // open the dialog for it now
        wait,    // its turn comes when the questions before it are answered
        refuse,  // the queue is full: the download is cancelled
    };
    Kind kind = Kind::ask;
    // For a refusal, the reason for its line on standard error; none when
    // a line of the same burst has been told already (one per burst, so a
    // page starting downloads in a loop cannot flood the log).
    std::optional<Error> report;
};

// Whether the user is asked where to save a download: success asks, an
// error says why it is refused. Main thread.
using DownloadCheck = std::function<Status(const DownloadStart& start)>;
// The file name the save dialog offers for the engine's suggestion.
using DownloadName = std::function<std::string(std::string_view suggested)>;
// Why a download failed after the user chose where to save it.
enum class DownloadFailure {
    disk_full,        // the file system has no room left
    not_writable,     // the folder or the file may not be written
    connection_lost,  // the transfer from the server broke off
    other,
};

struct DownloadFailureReport {
    std::string notice;  // shown over the page, in the app's language
    std::string reason;  // in English, for the line on standard error
};

// What the backend finds out about a download that failed after the user
// chose where to save it. Engines often say little: a write that failed
// may be reported as a cancelled transfer.
struct DownloadFailureFacts {
    enum class Engine {
        destination,  // the engine says the file could not be written
        network,      // the engine says the transfer broke off
        other,
    };
    Engine engine = Engine::other;
    // The chosen folder may be written by the program.
    bool folder_writable = true;
    // Room left on the folder's file system once the partial file has gone.
    std::optional<std::uint64_t> free_bytes;
    // The length the server announced, when it did.
    std::optional<std::uint64_t> expected_bytes;
    // What had arrived from the server when it failed.
    std::uint64_t received_bytes = 0;
};

// What is told of a failed download of `file_name` (the name the user
// chose). Main thread.
using DownloadFailureText =
    std::function<DownloadFailureReport(std::string_view file_name, const DownloadFailureFacts& facts)>;

// The turn of a download that asks where to be saved. Main thread.
using DialogTurnRule = std::function<DialogTurn(const SaveDialogQueue& queue)>;

}  // namespace velvinor::shell
