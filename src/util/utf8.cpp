#include "util/utf8.hpp"

namespace velvinor::util {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or, when it
// is ill-formed, minus the length of its maximal subpart (at least 1).
int utf8_sequence(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
    } else {
        return -1;
    }
    int seen = 1;
    while (needed > 0) {
        if (static_cast<std::size_t>(seen) >= bytes.size()) return -seen;
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(seen)]);
        if (b < lower || b > upper) return -seen;
        lower = 0x80;
        upper = 0xBF;
        ++seen;
        --needed;
    }
    return seen;
}

// The length of the well-formed start of `bytes`; where it ends, `bad` is
// the length of the ill-formed subpart that follows (0 at the end).
std::size_t well_formed_prefix(std::string_view bytes, std::size_t& bad) {
    std::size_t i = 0;
    bad = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8_sequence(bytes.substr(i));
        if (length < 0) {
            bad = static_cast<std::size_t>(-length);
            return i;
        }
        i += static_cast<std::size_t>(length);
    }
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    return well_formed_prefix(bytes, bad) == bytes.size();
}

void append_utf8_with_replacement(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t bad = 0;
        const std::size_t good = well_formed_prefix(bytes, bad);
        out.append(bytes.substr(0, good));
        if (bad == 0) return;
        out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(good + bad);
    }
}

}  // namespace velvinor::util
