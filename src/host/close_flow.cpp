#include "host/close_flow.hpp"

namespace velvinor::shell {

CloseStep close_step(CloseState state, CloseEvent event) {
    switch (state) {
        case CloseState::open:
            // An answer nobody waits for (the page was asked before and
            // has answered since) changes nothing.
            if (event == CloseEvent::close_asked) return {CloseState::asking, CloseAction::ask_page};
            return {CloseState::open, CloseAction::none};
        case CloseState::asking:
            switch (event) {
                // Asked once is enough: a second Quit while the page
                // answers waits for the same answer, and the bound holds.
                case CloseEvent::close_asked: return {CloseState::asking, CloseAction::none};
                case CloseEvent::page_left:
                case CloseEvent::page_silent: return {CloseState::closing, CloseAction::close};
                case CloseEvent::page_stayed: return {CloseState::open, CloseAction::none};
            }
            break;
        case CloseState::closing: break;
    }
    return {CloseState::closing, CloseAction::none};
}

}  // namespace velvinor::shell
