// When memory that a large command call held goes back to the system. A
// table copy joins, parses and converts several megabytes, and the previous
// clipboard content goes when the new one comes; the allocator keeps what
// was freed for the process, so that 200 copies of the largest table left
// the tree's RSS 23 MiB above its level after the first, the program's
// own process 15 MiB (bench/soak; 11 and 9 MiB with the memory handed
// back once the calls stop). Handing it back after every call would make
// each next copy fault the same pages in again; it goes back once calls
// have stopped for a while. Inline, for backends that link none of the
// shell's code.
#pragma once

#include <cstddef>

namespace velvinor::shell {

// One bridge's large calls. Main thread.
class FreeMemoryReturn {
public:
    // A message this large is a table's piece, not a window operation's.
    static constexpr std::size_t large_message_bytes = 64 * 1024;
    // How long the bridge must have heard no large message before the
    // memory goes back.
    static constexpr int quiet_ms = 1000;

    // A message of `bytes` has been answered. True when the backend should
    // start its timer of quiet_ms now (none runs yet).
    bool answered(std::size_t bytes) {
        if (bytes < large_message_bytes) return false;
        if (waiting_) {
            heard_again_ = true;
            return false;
        }
        waiting_ = true;
        heard_again_ = false;
        return true;
    }

    enum class AfterWait {
        // Give the free memory back now; the timer ends.
        return_memory,
        // Another large message came meanwhile: wait quiet_ms again.
        wait_again,
    };

    // The timer has run out.
    AfterWait waited() {
        if (heard_again_) {
            heard_again_ = false;
            return AfterWait::wait_again;
        }
        waiting_ = false;
        return AfterWait::return_memory;
    }

private:
    bool waiting_ = false;
    bool heard_again_ = false;
};

}  // namespace velvinor::shell
