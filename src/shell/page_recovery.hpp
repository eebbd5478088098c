// How a window gets its page back when the page cannot show the app: its
// web process ended, a load failed, the server answered with an error or
// not at all. The backends translate the engine's signals into PageEvent
// values and carry out the PageRecoveryOutput that each event gives; every
// decision is made here, over plain values, and the time is always passed in.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/error_view_text.hpp"
#include "url/url.hpp"

namespace velvinor::shell {

// A monotonic clock's reading; the backend picks the epoch.
using RecoveryTime = std::chrono::milliseconds;

struct PageEvent {
    enum class Kind {
        load_started,       // the top frame began a load
        load_committed,     // the top frame shows the new document at `address`
        load_finished,      // the top frame's load ended
        load_failed,        // the top frame's load of `address` failed for `failure`
        load_abandoned,     // the load was stopped or refused before it showed anything
        web_process_ended,  // the page's process is gone; `detail` says how
        network_available,  // the system says the network is (back) up
        retry_pressed,      // the error view's button
        reload_requested,   // the program asks to load the page again (Webview::reload)
        timer,              // the time that the last output asked to be woken at
    };
    Kind kind = Kind::timer;
    RecoveryTime now{0};
    std::optional<url::Url> address;
    LoadFailure failure = LoadFailure::other;
    int status = 0;      // the HTTP status for LoadFailure::server_error
    std::string detail;  // the engine's words, for the line on standard error
};

// What the window shows after an event, in full, and what it does once.
struct PageRecoveryOutput {
    std::optional<ErrorViewText> error_view;  // shown over the page when set
    bool loading_indicator = false;
    // False while the page has no live document of its own (its process
    // ended, a load failed, the error view covers it): a script sent to it
    // then would be lost, so the window refuses scripts.
    bool page_takes_scripts = false;
    // Deliver a Kind::timer event at this time (and replace any earlier wish).
    std::optional<RecoveryTime> wake_at;

    // Done after the view has been updated, in this order.
    bool stop_loading = false;
    std::optional<url::Url> load;
    std::vector<std::string> report_lines;  // each one line for standard error
};

class PageRecovery {
public:
    static constexpr RecoveryTime loading_indicator_delay{300};
    // A load that has had no answer for this long is given up.
    static constexpr RecoveryTime answer_timeout{20000};
    // A second end of the web process this soon after the last one shows
    // the error view instead of another reload.
    static constexpr RecoveryTime crash_window{10000};

    // `start` is the window's first address; its origin is the app's, and
    // only addresses of that origin are ever loaded again.
    PageRecovery(url::Url start, std::string product_name);

    PageRecoveryOutput handle(const PageEvent& event);

    // The wait before the automatic retry after `failures` failed loads in a
    // row: 2, 4, 8, 16 s, then 30 s each.
    static RecoveryTime retry_delay(int failures);

private:
    bool of_app(const std::optional<url::Url>& address) const;
    void start_load(PageRecoveryOutput& out, RecoveryTime now);
    void fail(PageRecoveryOutput& out, const PageEvent& event);
    PageRecoveryOutput finish(PageRecoveryOutput out, RecoveryTime now) const;

    url::Url target_;
    url::Origin app_origin_;
    std::string product_name_;

    bool live_ = false;  // a document of the page's own is showing
    bool loading_ = false;
    bool answered_ = false;  // the current load has committed
    RecoveryTime load_started_{0};
    std::optional<ErrorViewText> error_;
    std::optional<RecoveryTime> retry_at_;
    int failures_ = 0;
    std::optional<RecoveryTime> last_crash_;
};

// A window's recovery as a backend's window asks it: the machine of that
// window, whose report lines go to standard error, one write each.
using PageRecoveryHook = std::function<PageRecoveryOutput(const PageEvent& event)>;
PageRecoveryHook reporting_page_recovery(url::Url start, std::string product_name);

}  // namespace velvinor::shell
