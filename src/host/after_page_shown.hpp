// When the work that can wait for the page runs: loading the spelling
// dictionaries, warming the command bridge's path for a first copy. Each
// holds the main thread for tens of milliseconds, and the toolkit draws the
// window on that thread too, so work run as soon as the page's load event
// comes holds back the frame that first shows the loaded page (bench/startup:
// the page visible 1.17x the browser's, 117 ms after the load event against
// its 9 ms, with the dictionaries loaded on the first idle turn after the
// load). It waits instead until the window has drawn a frame after the load
// event; a window that draws none (hidden, minimised) gets it a while after
// the load all the same. Inline, for backends that link none of the shell's
// code.
#pragma once

namespace velvinor::shell {

// One window's first page, as the backend sees it. Main thread.
class AfterPageShown {
public:
    enum class Event {
        // The window's first load has ended, loaded or failed (the error view
        // is a page to show as well).
        load_ended,
        // The toolkit has drawn a frame of the window.
        frame_drawn,
        // The time the backend waits for a frame after the load has passed.
        waited_for_frame,
    };

    // How long after the load the work runs when no frame has come.
    static constexpr int frame_wait_ms = 2000;

    // Takes one event; true exactly once: for the first frame drawn after
    // the load has ended, or for the wait's end when no frame came first.
    // A frame drawn before the load has ended shows the page on its way,
    // not the loaded page, and does not count.
    bool take(Event event) {
        if (state_ == State::due) return false;
        switch (event) {
        case Event::load_ended:
            state_ = State::loaded;
            return false;
        case Event::frame_drawn:
        case Event::waited_for_frame:
            if (state_ != State::loaded) return false;
            state_ = State::due;
            return true;
        }
        return false;
    }

    // Whether the work has been let go already.
    bool done() const { return state_ == State::due; }

private:
    enum class State { loading, loaded, due };
    State state_ = State::loading;
};

}  // namespace velvinor::shell
