// What stands between the page's requests for other addresses and the
// navigation policy: the page may not use the system opener behind the
// user's back. Frames of other origins cannot send the window anywhere
// without the user, without the user the opener starts at most once a
// second, however often the page asks, and one click or key press of the
// user opens at most one address, however many the page asks for in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shell/system_opener.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace velvinor {

// What the page may still have the system opener do, for one window: the
// openings it asked for without the user, and the user's inputs that have
// opened an address already.
class OpenerBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration min_interval = std::chrono::seconds(1);

    // True when an opening at `now` keeps the pace; it is counted then.
    bool admit(Clock::time_point now);
    // True when a line about a refused request at `now` may go to standard
    // error: one a second, so that a page asking in a loop cannot flood it.
    bool may_report(Clock::time_point now);
    // True when the user's input `gesture` has opened nothing yet; it has
    // then. Inputs are numbered in the order they happened, so one before
    // the last that opened something has had its turn as well.
    bool spend(std::uint64_t gesture);

private:
    std::optional<std::uint64_t> last_spent_;
    std::optional<Clock::time_point> last_opening_;
    std::optional<Clock::time_point> last_report_;
};

// The window's answer to a request of the page to go to another address:
// that of `allow_navigation`, except that
//  - a request that a frame of an origin other than `allowed` made without
//    the user is refused and opens nothing;
//  - a request without the user that would start the system opener is
//    refused and dropped when the opener started for such a request less
//    than a second before;
//  - a request with the user that would start the system opener is refused
//    and dropped when the same input of the user (the request's `gesture`)
//    has started it already. A request whose input the backend does not
//    tell is taken as an input of its own.
// A line on standard error tells of each refusal (one a second at most).
bool decide_navigation(shell::SystemOpener& opener, OpenerBudget& openings, const url::Origin& allowed,
                       const shell::NavigationRequest& request, OpenerBudget::Clock::time_point now);

// `handle_new_window` under the same pace for requests without the user,
// and the same one opening per input of the user.
void decide_new_window(shell::SystemOpener& opener, OpenerBudget& openings,
                       const shell::NavigationRequest& request, OpenerBudget::Clock::time_point now);

}  // namespace velvinor
