// What happens when the user closes the window or quits: the page is asked
// first (its beforeunload, which may have the user asked whether to leave),
// and the window closes when the page has no objection, when the user
// chose to leave, or when the page did not answer in time; it stays when
// the user chose to stay. A page that hangs in its handler cannot keep the
// window open for longer than page_close_bound.
#pragma once

#include <chrono>

namespace velvinor::shell {

// How long the page may take to answer before the window closes without
// it. The time the user spends on the page's question does not count.
inline constexpr std::chrono::milliseconds page_close_bound{3000};

enum class CloseState {
    open,     // nothing asked
    asking,   // the page is asked, and perhaps the user through it
    closing,  // the window goes
};

enum class CloseEvent {
    close_asked,  // the close button, Close Window, Quit
    page_left,    // the page has no objection, or the user chose to leave
    page_stayed,  // the user chose to stay
    page_silent,  // no answer within page_close_bound
};

enum class CloseAction {
    none,
    ask_page,  // ask the page, bounded by page_close_bound
    close,     // close the window
};

struct CloseStep {
    CloseState next;
    CloseAction action;
};

// One step of a window's close.
CloseStep close_step(CloseState state, CloseEvent event);

}  // namespace velvinor::shell
