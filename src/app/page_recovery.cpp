#include "app/page_recovery.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace velvinor {
namespace {

constexpr char load_failure_prefix[] = "Could not load Velvinor: ";
constexpr char page_stopped_prefix[] = "Velvinor's page stopped: ";

std::string seconds(RecoveryTime time) { return std::to_string(time.count() / 1000) + " s"; }

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") as seconds since 1970.
std::optional<std::int64_t> imf_fixdate(const std::string& text) {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ' || text.compare(26, 3, "GMT") != 0) {
        return std::nullopt;
    }
    auto number = [&text](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
               second = number(23, 2);
    int month = 0;
    while (month < 12 && text.compare(8, 3, months[month]) != 0) ++month;
    if (!day || !year || !hour || !minute || !second || month == 12 || *day < 1 || *day > 31 || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{unsigned(month + 1)},
                                           std::chrono::day{unsigned(*day)}};
    if (!date.ok()) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string how_it_ended(const PageEvent& event) {
    return event.detail.empty() ? std::string("its process ended") : event.detail;
}

}  // namespace

PageRecovery::PageRecovery(url::Url start, std::string product_name, std::uint64_t max_document_bytes)
    : target_(std::move(start)),
      app_origin_(target_.origin()),
      product_name_(std::move(product_name)),
      max_document_bytes_(max_document_bytes) {}

RecoveryTime PageRecovery::retry_delay(int failures) {
    constexpr RecoveryTime longest{30000};
    if (failures < 1) failures = 1;
    if (failures > 5) return longest;
    return std::min(RecoveryTime{1000 << failures}, longest);
}

LoadFailure PageRecovery::failure_of(ConnectionFault fault) {
    switch (fault) {
        case ConnectionFault::network_unreachable:
            return LoadFailure::network_down;
        case ConnectionFault::host_not_found:
        case ConnectionFault::refused:
        case ConnectionFault::timed_out:
        case ConnectionFault::closed:
        case ConnectionFault::tls_failed:
            return LoadFailure::no_answer;
        case ConnectionFault::certificate_rejected:
            return LoadFailure::insecure_connection;
        case ConnectionFault::unknown:
            break;
    }
    return LoadFailure::other;
}

std::optional<RecoveryTime> PageRecovery::asked_wait(const std::string& retry_after, const std::string& date) {
    if (retry_after.empty()) return std::nullopt;
    if (retry_after.find_first_not_of("0123456789") == std::string::npos) {
        // Anything past the cap counts as the cap; the digits need not fit.
        if (retry_after.size() > 9) return retry_after_cap;
        return RecoveryTime{std::stoll(retry_after) * 1000};
    }
    const auto until = imf_fixdate(retry_after);
    const auto sent = imf_fixdate(date);
    if (!until || !sent) return std::nullopt;
    return RecoveryTime{std::max<std::int64_t>(0, *until - *sent) * 1000};
}

bool PageRecovery::of_app(const std::optional<url::Url>& address) const {
    return address && address->origin() == app_origin_;
}

// The load the output asks for counts as started at once, so that a second
// trigger before the engine reports it does not start another.
void PageRecovery::start_load(PageRecoveryOutput& out, RecoveryTime now) {
    out.load = target_;
    retry_at_.reset();
    loading_ = true;
    answered_ = false;
    load_started_ = now;
}

void PageRecovery::fail(PageRecoveryOutput& out, const PageEvent& event) {
    if (event.address) target_ = *event.address;
    live_ = false;
    loading_ = false;
    ++failures_;
    RecoveryTime delay = retry_delay(failures_);
    server_asked_wait_ = false;
    std::optional<RecoveryTime> asked;
    if (event.failure == LoadFailure::server_error && (event.status == 503 || event.status == 429)) {
        asked = asked_wait(event.retry_after, event.date);
    }
    // Never sooner than the server asks, within the cap; never sooner than
    // the schedule either.
    if (asked && std::min(*asked, retry_after_cap) > delay) {
        delay = std::min(*asked, retry_after_cap);
        server_asked_wait_ = true;
    }
    retry_at_ = event.now + delay;
    const LoadFailure failure = event.failure != LoadFailure::other ? event.failure : failure_of(event.fault);
    error_ = load_failure_text(product_name_, failure, event.status, event.detail);
    std::string line = load_failure_prefix + load_failure_description(failure, event.status, event.detail);
    // The other origin's host is the description's own; only the engine's
    // words go in brackets.
    if (failure != LoadFailure::left_app && !event.detail.empty()) line += " (" + event.detail + ")";
    line += " at " + target_.href() + "; trying again in " + seconds(delay);
    if (asked) {
        line += server_asked_wait_ ? std::string(", as the server asked") : ", the server asked for " + seconds(*asked);
        if (*asked > retry_after_cap) line += " (it asked for " + seconds(*asked) + ")";
    }
    out.report_lines.push_back(std::move(line));
}

void PageRecovery::fail_as(PageRecoveryOutput& out, const PageEvent& event, LoadFailure failure,
                           std::string detail) {
    PageEvent made = event;
    made.address.reset();
    made.failure = failure;
    made.detail = std::move(detail);
    fail(out, made);
}

bool PageRecovery::keeps_off(const url::Url& target) {
    if (live_ || target.origin() == app_origin_) return false;
    sent_to_ = target.host().empty() ? std::string(target.scheme()) + ":" : std::string(target.host());
    return true;
}

PageRecoveryOutput PageRecovery::handle(const PageEvent& event) {
    PageRecoveryOutput out;
    const RecoveryTime now = event.now;
    if (sent_to_) {
        const bool ended = event.kind == PageEvent::Kind::load_abandoned ||
                           event.kind == PageEvent::Kind::load_failed ||
                           event.kind == PageEvent::Kind::load_finished;
        if (event.kind == PageEvent::Kind::load_committed || event.kind == PageEvent::Kind::load_started ||
            event.kind == PageEvent::Kind::web_process_ended) {
            sent_to_.reset();
        } else if (ended) {
            // The refused navigation ends the load the window was making.
            fail_as(out, event, LoadFailure::left_app, *std::exchange(sent_to_, std::nullopt));
            return finish(std::move(out), now);
        }
    }
    switch (event.kind) {
        case PageEvent::Kind::load_started:
            loading_ = true;
            answered_ = false;
            load_started_ = now;
            break;
        case PageEvent::Kind::load_committed:
            loading_ = true;
            answered_ = true;
            answered_at_ = now;
            live_ = true;
            if (of_app(event.address)) target_ = *event.address;
            error_.reset();
            retry_at_.reset();
            failures_ = 0;
            early_retry_spent_ = false;
            server_asked_wait_ = false;
            break;
        case PageEvent::Kind::load_finished:
        case PageEvent::Kind::load_abandoned:
            loading_ = false;
            break;
        case PageEvent::Kind::load_failed:
            // A foreign address is the navigation policy's business; the
            // page keeps what it shows.
            if (event.address && !of_app(event.address)) {
                loading_ = false;
                break;
            }
            fail(out, event);
            break;
        case PageEvent::Kind::web_process_ended: {
            live_ = false;
            loading_ = false;
            const bool again = last_crash_ && now - *last_crash_ < crash_window;
            last_crash_ = now;
            if (again) {
                // No automatic retry: a page that takes its process down as
                // it loads would do so for ever. The button and the refresh
                // still load it.
                error_ = page_stopped_text(product_name_);
                retry_at_.reset();
                out.report_lines.push_back(page_stopped_prefix + how_it_ended(event) + " again within " +
                                           seconds(crash_window) + "; showing the error view");
                break;
            }
            out.report_lines.push_back(page_stopped_prefix + how_it_ended(event) + "; loading " + target_.href() +
                                       " again");
            start_load(out, now);
            break;
        }
        case PageEvent::Kind::network_available:
            // Only a failed load waiting for its retry is tried at once, and
            // only once until the schedule has made its next try: a network
            // that comes and goes every moment would otherwise load each
            // time. A wait the server asked for is kept.
            if (error_ && retry_at_ && !loading_ && !early_retry_spent_ && !server_asked_wait_) {
                start_load(out, now);
                early_retry_spent_ = true;
            }
            break;
        case PageEvent::Kind::document_received:
            // An answer that never ends would take the engine's memory with
            // it; no document of the app comes near this size.
            if (loading_ && event.bytes > max_document_bytes_) {
                out.stop_loading = true;
                out.end_page_process = true;
                constexpr std::uint64_t mib = 1024 * 1024;
                const std::string limit = max_document_bytes_ % mib == 0
                                              ? std::to_string(max_document_bytes_ / mib) + " MiB"
                                              : std::to_string(max_document_bytes_) + " bytes";
                fail_as(out, event, LoadFailure::too_large,
                        std::to_string(event.bytes) + " bytes received, more than the " + limit + " a page may have");
            }
            break;
        case PageEvent::Kind::retry_pressed:
        case PageEvent::Kind::reload_requested:
            start_load(out, now);
            break;
        case PageEvent::Kind::timer:
            if (loading_ && !answered_ && now - load_started_ >= answer_timeout) {
                out.stop_loading = true;
                fail_as(out, event, LoadFailure::no_answer, "no answer within " + seconds(answer_timeout));
            } else if (loading_ && answered_ && now - answered_at_ >= finish_timeout) {
                // What the document brought so far stays in its process (an
                // answer that trickles without end, a backlog of one that
                // streamed): the retry gets a fresh one.
                out.stop_loading = true;
                out.end_page_process = true;
                fail_as(out, event, LoadFailure::incomplete,
                        "not finished within " + seconds(finish_timeout) + " of its answer");
            } else if (retry_at_ && now >= *retry_at_ && !loading_) {
                start_load(out, now);
                early_retry_spent_ = false;
            }
            break;
    }
    return finish(std::move(out), now);
}

PageRecoveryOutput PageRecovery::finish(PageRecoveryOutput out, RecoveryTime now) const {
    out.error_view = error_;
    out.page_takes_scripts = live_ && !error_ && !loading_;
    const RecoveryTime indicator_at = load_started_ + loading_indicator_delay;
    out.loading_indicator = loading_ && now >= indicator_at;

    std::optional<RecoveryTime> wake;
    auto wake_by = [&wake](RecoveryTime at) { wake = wake ? std::min(*wake, at) : at; };
    if (retry_at_ && !loading_) wake_by(*retry_at_);
    if (loading_ && !out.loading_indicator) wake_by(indicator_at);
    if (loading_ && !answered_) wake_by(load_started_ + answer_timeout);
    if (loading_ && answered_) wake_by(answered_at_ + finish_timeout);
    out.wake_at = wake;
    return out;
}

PageRecoveryHook reporting_page_recovery(url::Url start, std::string product_name) {
    return reporting_page_recovery(std::make_shared<PageRecovery>(std::move(start), std::move(product_name)));
}

PageRecoveryHook reporting_page_recovery(std::shared_ptr<PageRecovery> recovery) {
    return [recovery = std::move(recovery)](const PageEvent& event) {
        PageRecoveryOutput out = recovery->handle(event);
        for (const std::string& line : out.report_lines) {
            const std::string written = line + "\n";
            std::fwrite(written.data(), 1, written.size(), stderr);
        }
        std::fflush(stderr);
        return out;
    };
}

}  // namespace velvinor
