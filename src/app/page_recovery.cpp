#include "app/page_recovery.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace velvinor {
namespace {

constexpr char load_failure_prefix[] = "Could not load Velvinor: ";
constexpr char page_stopped_prefix[] = "Velvinor's page stopped: ";

std::string seconds(RecoveryTime time) { return std::to_string(time.count() / 1000) + " s"; }

std::string how_it_ended(const PageEvent& event) {
    return event.detail.empty() ? std::string("its process ended") : event.detail;
}

}  // namespace

PageRecovery::PageRecovery(url::Url start, std::string product_name)
    : target_(std::move(start)), app_origin_(target_.origin()), product_name_(std::move(product_name)) {}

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
    const RecoveryTime delay = retry_delay(failures_);
    retry_at_ = event.now + delay;
    const LoadFailure failure = event.failure != LoadFailure::other ? event.failure : failure_of(event.fault);
    error_ = load_failure_text(product_name_, failure, event.status);
    std::string line = load_failure_prefix + load_failure_description(failure, event.status);
    if (!event.detail.empty()) line += " (" + event.detail + ")";
    line += " at " + target_.href() + "; trying again in " + seconds(delay);
    out.report_lines.push_back(std::move(line));
}

PageRecoveryOutput PageRecovery::handle(const PageEvent& event) {
    PageRecoveryOutput out;
    const RecoveryTime now = event.now;
    switch (event.kind) {
        case PageEvent::Kind::load_started:
            loading_ = true;
            answered_ = false;
            load_started_ = now;
            break;
        case PageEvent::Kind::load_committed:
            loading_ = true;
            answered_ = true;
            live_ = true;
            if (of_app(event.address)) target_ = *event.address;
            error_.reset();
            retry_at_.reset();
            failures_ = 0;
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
            // Only a failed load waiting for its retry is tried at once.
            if (error_ && retry_at_ && !loading_) start_load(out, now);
            break;
        case PageEvent::Kind::retry_pressed:
        case PageEvent::Kind::reload_requested:
            start_load(out, now);
            break;
        case PageEvent::Kind::timer:
            if (loading_ && !answered_ && now - load_started_ >= answer_timeout) {
                out.stop_loading = true;
                PageEvent timed_out = event;
                timed_out.address.reset();
                timed_out.failure = LoadFailure::no_answer;
                timed_out.detail = "no answer within " + seconds(answer_timeout);
                fail(out, timed_out);
            } else if (retry_at_ && now >= *retry_at_ && !loading_) {
                start_load(out, now);
            }
            break;
    }
    return finish(std::move(out), now);
}

PageRecoveryOutput PageRecovery::finish(PageRecoveryOutput out, RecoveryTime now) const {
    out.error_view = error_;
    out.page_takes_scripts = live_ && !error_;
    const RecoveryTime indicator_at = load_started_ + loading_indicator_delay;
    out.loading_indicator = loading_ && now >= indicator_at;

    std::optional<RecoveryTime> wake;
    auto wake_by = [&wake](RecoveryTime at) { wake = wake ? std::min(*wake, at) : at; };
    if (retry_at_ && !loading_) wake_by(*retry_at_);
    if (loading_ && !out.loading_indicator) wake_by(indicator_at);
    if (loading_ && !answered_) wake_by(load_started_ + answer_timeout);
    out.wake_at = wake;
    return out;
}

PageRecoveryHook reporting_page_recovery(url::Url start, std::string product_name) {
    auto recovery = std::make_shared<PageRecovery>(std::move(start), std::move(product_name));
    return [recovery](const PageEvent& event) {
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
