// What stands between the page's requests for other addresses and the
// navigation policy: the page may not use the system opener behind the
// user's back. Frames of other origins cannot send the window anywhere
// without the user, and without the user the opener starts at most once a
// second, however often the page asks.
#pragma once

#include <chrono>
#include <optional>

#include "shell/system_opener.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor {

// The openings the page asked for without the user, for one window.
class UnpromptedOpenings {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration min_interval = std::chrono::seconds(1);

    // True when an opening at `now` keeps the pace; it is counted then.
    bool admit(Clock::time_point now);
    // True when a line about a refused request at `now` may go to standard
    // error: one a second, so that a page asking in a loop cannot flood it.
    bool may_report(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_opening_;
    std::optional<Clock::time_point> last_report_;
};

// The window's answer to a request of the page to go to another address:
// that of `allow_navigation`, except that
//  - a request that a frame of an origin other than `allowed` made without
//    the user is refused and opens nothing;
//  - a request without the user that would start the system opener is
//    refused and dropped when the opener started for such a request less
//    than a second before.
// A line on standard error tells of each refusal (one a second at most).
bool decide_navigation(shell::SystemOpener& opener, UnpromptedOpenings& openings, const url::Origin& allowed,
                       const shell::NavigationRequest& request, UnpromptedOpenings::Clock::time_point now);

// `handle_new_window` under the same pace for requests without the user.
void decide_new_window(shell::SystemOpener& opener, UnpromptedOpenings& openings,
                       const shell::NavigationRequest& request, UnpromptedOpenings::Clock::time_point now);

}  // namespace velvinor
