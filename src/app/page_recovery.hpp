// How a window gets its page back when the page cannot show the app: its
// web process ended, a load failed, the server answered with an error or
// not at all. The backends translate the engine's signals into PageEvent
// values and carry out the PageRecoveryOutput that each event gives; every
// decision is made here, over plain values, and the time is always passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/error_view_text.hpp"
#include "shell/page_events.hpp"
#include "url/url.hpp"

namespace velvinor {

using shell::ConnectionFault;
using shell::PageEvent;
using shell::PageRecoveryHook;
using shell::PageRecoveryOutput;
using shell::RecoveryTime;

class PageRecovery {
public:
    static constexpr RecoveryTime loading_indicator_delay{300};
    // A load that has had no answer for this long is given up.
    static constexpr RecoveryTime answer_timeout{20000};
    // A load whose document answered but has not finished loading (its
    // scripts, styles and the rest) this long after the answer is given up:
    // the page would stay blank, and without its own handlers.
    static constexpr RecoveryTime finish_timeout{30000};
    // A second end of the web process this soon after the last one shows
    // the error view instead of another reload.
    static constexpr RecoveryTime crash_window{10000};
    // The size past which a top-frame document is stopped, unless the
    // window is given another (the build's).
    static constexpr std::uint64_t default_max_document_bytes = std::uint64_t{64} * 1024 * 1024;
    // The longest wait a server's Retry-After gets.
    static constexpr RecoveryTime retry_after_cap{300000};

    // `start` is the window's first address; its origin is the app's, and
    // only addresses of that origin are ever loaded again.
    PageRecovery(url::Url start, std::string product_name,
                 std::uint64_t max_document_bytes = default_max_document_bytes);

    PageRecoveryOutput handle(const PageEvent& event);

    // Asked before the top frame goes to `target`. True when the window's
    // own load is being sent off the app's origin before any document of the
    // app has shown (a login host, a captive portal): the navigation is
    // refused and opens nothing, since no user asked for it, and the load
    // that it ends is reported as failed with the other host named.
    bool keeps_off(const url::Url& target);

    // The wait before the automatic retry after `failures` failed loads in a
    // row: 2, 4, 8, 16 s, then 30 s each.
    static RecoveryTime retry_delay(int failures);

    // The reason shown for a connection that failed: only a refused server
    // certificate makes it insecure; a connection closed, reset or otherwise
    // broken before TLS was done is a server that does not answer.
    static LoadFailure failure_of(ConnectionFault fault);

    // The wait a 503 or 429 answer asks for with its Retry-After header:
    // seconds, or a date read against the answer's own Date header (so that
    // no clock of ours is needed). None when the header says nothing usable.
    static std::optional<RecoveryTime> asked_wait(const std::string& retry_after, const std::string& date);

private:
    bool of_app(const std::optional<url::Url>& address) const;
    void start_load(PageRecoveryOutput& out, RecoveryTime now);
    void fail(PageRecoveryOutput& out, const PageEvent& event);
    // A failure the machine itself finds in the window's own load (no answer
    // in time, too large, sent elsewhere): `event` with its address dropped.
    void fail_as(PageRecoveryOutput& out, const PageEvent& event, LoadFailure failure, std::string detail);
    PageRecoveryOutput finish(PageRecoveryOutput out, RecoveryTime now) const;

    url::Url target_;
    url::Origin app_origin_;
    std::string product_name_;
    std::uint64_t max_document_bytes_;

    bool live_ = false;  // a document of the page's own is showing
    bool loading_ = false;
    bool answered_ = false;  // the current load has committed
    RecoveryTime load_started_{0};
    RecoveryTime answered_at_{0};
    std::optional<ErrorViewText> error_;
    std::optional<RecoveryTime> retry_at_;
    int failures_ = 0;
    // The network's return has started a try since the last one the
    // schedule made: another notice waits for the schedule.
    bool early_retry_spent_ = false;
    // The server asked for the wait until retry_at_; a network change does
    // not make it any less busy.
    bool server_asked_wait_ = false;
    std::optional<RecoveryTime> last_crash_;
    // The host (or the scheme) a load was refused for by keeps_off, until
    // the engine reports that load's end.
    std::optional<std::string> sent_to_;
};

// A window's recovery as the main window's settings give it: the machine of
// that window, whose report lines go to standard error, one write each.
PageRecoveryHook reporting_page_recovery(url::Url start, std::string product_name);
// The same over a machine that the window's navigation policy asks too.
PageRecoveryHook reporting_page_recovery(std::shared_ptr<PageRecovery> recovery);

}  // namespace velvinor
