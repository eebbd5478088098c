// A large page call arrives from the relay in pieces, one message each,
// posted one after the other without waiting for answers, so that the
// engine is already sending the next piece while the shell converts the
// last one; a single message would make each side wait for the whole text.
// Every backend's bridge joins them here before the call is read.
//
// The relay's messages (see command_bridge_relay.js):
//   {detail, href}                 a whole call, as small calls always are
//   {detail, part: n, more: true}  piece n of a call, counted from 0
//   {detail, href, part: n}        the call's last piece
// Pieces are cut only between UTF-16 code units that form no surrogate
// pair, and only from text that is well-formed UTF-16, so that each piece
// converts to UTF-8 on its own and the pieces' texts, joined, are the text
// the whole call would have converted to. The answer goes to the last
// piece's message; the others are answered with null, which the relay
// ignores. Inline, for backends that link none of the shell's code.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace velvinor::shell {

// Where a message stands in its call: no part for a whole call.
struct PiecePlace {
    std::optional<std::uint32_t> part;
    bool more = false;
};

// A message's `part` as the engine hands over a JavaScript number: an
// integer from 0 to 4294967295, or nothing when it is not one.
inline std::optional<std::uint32_t> piece_number(double value) {
    // NaN fails both comparisons.
    if (!(value >= 0 && value <= 4294967295.0) || std::floor(value) != value) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The pieces of the call that is coming in. One per bridge, on the thread
// that receives its messages.
class CallPieces {
public:
    // Above what any call the relay sends can join to (its largest detail,
    // three bytes of UTF-8 to each UTF-16 code unit); more is refused.
    static constexpr std::size_t max_joined_bytes = 64 * 1024 * 1024;

    enum class Step {
        // Piece taken; the call goes on in a later message.
        waiting,
        // The call's whole text is `text`.
        whole,
        // The message does not continue a call: a piece out of order, one
        // after nothing, or text past the bound. The pieces so far are gone.
        broken,
    };
    struct Joined {
        Step step;
        // For `whole`: the message's own text for a whole call, else the
        // joined pieces; valid until the next add or drop.
        std::string_view text;
    };

    // Takes one message's text, given where it stands. A whole call or a
    // piece 0 drops whatever an unfinished call left behind.
    Joined add(PiecePlace place, std::string_view text) {
        if (!place.part) {
            drop();
            if (place.more) return {Step::broken, {}};
            return {Step::whole, text};
        }
        const std::uint32_t part = *place.part;
        if (part == 0) {
            drop();
        } else if (next_part_ == 0 || part != next_part_) {
            drop();
            return {Step::broken, {}};
        }
        if (text.size() > max_joined_bytes - joined_.size()) {
            drop();
            return {Step::broken, {}};
        }
        try {
            joined_.append(text);
        } catch (const std::bad_alloc&) {
            drop();
            return {Step::broken, {}};
        }
        if (place.more) {
            next_part_ = static_cast<std::uint64_t>(part) + 1;
            return {Step::waiting, {}};
        }
        next_part_ = 0;
        return {Step::whole, joined_};
    }

    // Forgets an unfinished call, as for a message that cannot be read.
    void drop() {
        next_part_ = 0;
        if (joined_.capacity() > kept_bytes) {
            std::string().swap(joined_);
        } else {
            joined_.clear();
        }
    }

private:
    // The joined text, kept from call to call so that a large call after
    // the first costs no fresh memory; kept only up to this size.
    static constexpr std::size_t kept_bytes = 16 * 1024 * 1024;

    std::string joined_;
    // The part the unfinished call needs next; 0 when none is open.
    std::uint64_t next_part_ = 0;
};

}  // namespace velvinor::shell
