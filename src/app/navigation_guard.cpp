#include "app/navigation_guard.hpp"

#include <string>

#include "app/navigation_policy.hpp"
#include "util/report.hpp"

namespace velvinor {
namespace {

// Where an address leads, for a report: its origin, or its scheme when it
// has none. Paths and queries may carry what the page keeps secret.
std::string where(const url::Url& address) {
    url::Origin origin = address.origin();
    if (!origin.is_opaque()) return origin.serialize();
    return std::string(address.scheme()) + ":";
}

bool would_open(const url::Url& target) {
    return !target.scheme().empty() && is_external_scheme(target.scheme());
}

// False when the request must not reach the opener; the refusal is told.
bool paced(OpenerBudget& budget, const shell::NavigationRequest& request, OpenerBudget::Clock::time_point now) {
    if (!would_open(request.target)) return true;
    if (request.user_gesture) {
        if (!request.gesture || budget.spend(*request.gesture)) return true;
        if (budget.may_report(now)) {
            report_failure("Velvinor did not open a link: ",
                           Error{"the page asked for " + where(request.target) +
                                 " with a click or key press of the user that has opened a link already"});
        }
        return false;
    }
    if (budget.admit(now)) return true;
    if (budget.may_report(now)) {
        report_failure("Velvinor did not open a link: ",
                       Error{"the page asked for " + where(request.target) +
                             " less than a second after the last link it opened without the user"});
    }
    return false;
}

}  // namespace

bool OpenerBudget::admit(Clock::time_point now) {
    if (last_opening_ && now - *last_opening_ < min_interval) return false;
    last_opening_ = now;
    return true;
}

bool OpenerBudget::spend(std::uint64_t gesture) {
    if (last_spent_ && gesture <= *last_spent_) return false;
    last_spent_ = gesture;
    return true;
}

bool OpenerBudget::may_report(Clock::time_point now) {
    if (last_report_ && now - *last_report_ < min_interval) return false;
    last_report_ = now;
    return true;
}

bool decide_navigation(shell::SystemOpener& opener, OpenerBudget& openings, const url::Origin& allowed,
                       const shell::NavigationRequest& request, OpenerBudget::Clock::time_point now) {
    const url::Url& target = request.target;
    if (target.origin() == allowed) return true;
    if (!request.user_gesture && request.initiator && !(request.initiator->origin() == allowed)) {
        if (openings.may_report(now)) {
            report_failure("Velvinor kept the window on the app: ",
                           Error{"a frame of " + request.initiator->origin().serialize() + " tried to send it to " +
                                 where(target) + " without the user"});
        }
        return false;
    }
    if (!paced(openings, request, now)) return false;
    return allow_navigation(opener, allowed, target);
}

void decide_new_window(shell::SystemOpener& opener, OpenerBudget& openings,
                       const shell::NavigationRequest& request, OpenerBudget::Clock::time_point now) {
    if (!paced(openings, request, now)) return;
    handle_new_window(opener, request.target);
}

}  // namespace velvinor
