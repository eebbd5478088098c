#include "commands/telegram/json_escape.hpp"

#include "commands/telegram/byte_blocks.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace velvinor::telegram {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Texts are scanned a block at a time.
using blocks::block;
using blocks::Bytes16;
using blocks::load_block;
using blocks::store_block;
using blocks::Words2;

// How many bytes each input byte takes inside a JSON string: 1 as itself,
// 2 for the short escapes, 6 for \u00XX.
constexpr std::array<std::uint8_t, 256> escaped_length = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        lengths[c] = c < 0x20 ? 6 : 1;
    }
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) {
        lengths[c] = 2;
    }
    return lengths;
}();

// The letter after the reverse solidus for the two-byte escapes.
constexpr std::array<char, 256> short_escape = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\b'] = 'b';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\f'] = 'f';
    letters['\r'] = 'r';
    return letters;
}();

Bytes16 control_lanes(Bytes16 v) { return reinterpret_cast<Bytes16>(v < 0x20); }

// Bytes that a JSON string cannot hold as themselves.
Bytes16 escape_lanes(Bytes16 v) {
    return control_lanes(v) | reinterpret_cast<Bytes16>((v == '"') | (v == '\\'));
}

// Texts are read in whole blocks; what is left after the last whole block
// that has another one behind it (fewer than two blocks) is first copied
// into this padding, where a space stands for every missing byte. A space
// needs no escape, so a padded block is scanned like any other and only the
// count of its real bytes says how far the output moves.
struct PaddedTail {
    alignas(block) char bytes[3 * block];
    std::size_t size;

    PaddedTail(const char* p, std::size_t n) : size(n) {
        std::memset(bytes, ' ', sizeof bytes);
        if (n != 0) std::memcpy(bytes, p, n);
    }
};

// The escaped form of each byte that needs one (the highest is the reverse
// solidus, 0x5c), padded to eight bytes so that it is stored in one go.
constexpr auto escape_text = [] {
    std::array<std::array<char, 8>, 0x60> texts{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        texts[c] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xf]};
    }
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) {
        texts[c] = {'\\', short_escape[c]};
    }
    return texts;
}();

// One block of text, escaped. `p` must have a second block behind the
// first: each run of plain bytes goes out as a full block read from where
// the run starts, each escape as eight bytes, so the stores reach up to 24
// bytes past the escaped block; what follows overwrites the surplus.
[[gnu::always_inline]] inline char* put_escaped_block(char* out, const char* p) {
    const Bytes16 v = load_block(p);
    store_block(out, v);
    const auto words = reinterpret_cast<Words2>(escape_lanes(v));
    if ((words[0] | words[1]) == 0) return out + block;
    // One bit a lane, in text order, so that one loop walks the escapes.
    constexpr std::uint64_t top_bits = 0x8080808080808080ULL;
    constexpr std::uint64_t gather = 0x0002040810204081ULL;
    std::uint32_t lanes = static_cast<std::uint32_t>(((words[0] & top_bits) * gather) >> 56) |
                          static_cast<std::uint32_t>(((words[1] & top_bits) * gather) >> 48 & 0xff00);
    std::size_t plain_from = 0;
    for (; lanes != 0; lanes &= lanes - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(lanes));
        store_block(out, load_block(p + plain_from));
        out += at - plain_from;
        const auto c = static_cast<unsigned char>(p[at]);
        std::memcpy(out, escape_text[c].data(), 8);
        out += escaped_length[c];
        plain_from = at + 1;
    }
    store_block(out, load_block(p + plain_from));
    return out + (block - plain_from);
}

#if defined(__x86_64__) || defined(__aarch64__)
// Where the processor has a byte shuffle (SSSE3 on x86-64, which the
// baseline lacks and is looked up at run time; NEON on arm64), a block is
// escaped without a branch on its content: the bytes that take a two-byte
// escape become their letter, and a shuffle from a table spreads each half
// block out, putting a reverse solidus in front of each such letter. Text
// of mixed plain and escaped blocks, as a table's cells are, otherwise
// costs a mispredicted branch at nearly every block.
#define VELVINOR_HAS_SHUFFLE 1
#if defined(__x86_64__)
#define VELVINOR_SHUFFLE_TARGET __attribute__((target("ssse3")))
VELVINOR_SHUFFLE_TARGET inline Bytes16 shuffle_bytes(Bytes16 table, Bytes16 index) {
    return reinterpret_cast<Bytes16>(_mm_shuffle_epi8(reinterpret_cast<__m128i>(table), reinterpret_cast<__m128i>(index)));
}
// Bit i set where lane i is all ones.
inline std::uint32_t lane_bits(Bytes16 lanes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
}
bool has_shuffle() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
// The entry of `table` for each byte below 0x10, and 0 for every other
// byte: adding 0x70 with saturation sets the top bit of the others, which
// the shuffle turns into 0.
VELVINOR_SHUFFLE_TARGET inline Bytes16 lookup_below_16(Bytes16 table, Bytes16 v) {
    return shuffle_bytes(table, reinterpret_cast<Bytes16>(_mm_adds_epu8(reinterpret_cast<__m128i>(v), _mm_set1_epi8(0x70))));
}
inline Bytes16 larger_bytes(Bytes16 a, Bytes16 b) {
    return reinterpret_cast<Bytes16>(_mm_max_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
#else
#define VELVINOR_SHUFFLE_TARGET
inline Bytes16 shuffle_bytes(Bytes16 table, Bytes16 index) {
    return reinterpret_cast<Bytes16>(vqtbl1q_u8(reinterpret_cast<uint8x16_t>(table), reinterpret_cast<uint8x16_t>(index)));
}
inline std::uint32_t lane_bits(Bytes16 lanes) {
    constexpr std::uint64_t top_bits = 0x8080808080808080ULL;
    constexpr std::uint64_t gather = 0x0002040810204081ULL;
    const auto words = reinterpret_cast<Words2>(lanes);
    return static_cast<std::uint32_t>(((words[0] & top_bits) * gather) >> 56) |
           static_cast<std::uint32_t>(((words[1] & top_bits) * gather) >> 48 & 0xff00);
}
bool has_shuffle() { return true; }
// The table lookup gives 0 for an index past the table.
inline Bytes16 lookup_below_16(Bytes16 table, Bytes16 v) { return shuffle_bytes(table, v); }
inline Bytes16 larger_bytes(Bytes16 a, Bytes16 b) {
    return reinterpret_cast<Bytes16>(vmaxq_u8(reinterpret_cast<uint8x16_t>(a), reinterpret_cast<uint8x16_t>(b)));
}
#endif

// For each set of half-block lanes that take a two-byte escape (bit i for
// lane i), where each output byte comes from: lane i is i, the reverse
// solidus is 8 (the shuffle's source holds eight of them behind the half).
constexpr auto spread_index = [] {
    std::array<std::array<unsigned char, block>, 256> tables{};
    for (std::size_t lanes = 0; lanes < tables.size(); ++lanes) {
        std::size_t at = 0;
        for (unsigned char lane = 0; lane < 8; ++lane) {
            if ((lanes >> lane & 1) != 0) tables[lanes][at++] = 8;
            tables[lanes][at++] = lane;
        }
    }
    return tables;
}();

// How many bytes a half block takes, by the same sets of lanes: eight and
// one more for each escape (a table, as x86-64's baseline has no population
// count instruction).
constexpr auto spread_length = [] {
    std::array<unsigned char, 256> lengths{};
    for (std::size_t lanes = 0; lanes < lengths.size(); ++lanes) {
        lengths[lanes] = static_cast<unsigned char>(8 + std::popcount(lanes));
    }
    return lengths;
}();

// The letter of each two-byte escape of a control character, by its value;
// 0 for the other control characters, which take six bytes.
constexpr Bytes16 control_letters = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0};

// A block sorted for spreading.
struct Spread {
    Bytes16 letters;       // each byte, or the letter of its two-byte escape
    std::uint32_t lanes;   // bit i set where lane i takes a two-byte escape
    bool long_escapes;     // some lane takes a six-byte escape
};

// Each letter is above the control character it stands for, and 0 is below
// every byte, so the larger of the byte and its letter is what the block
// writes; a control character still there takes six bytes.
VELVINOR_SHUFFLE_TARGET inline Spread sort_block(Bytes16 v) {
    const Bytes16 letters = larger_bytes(v, lookup_below_16(control_letters, v));
    const auto escapes = reinterpret_cast<Bytes16>((v < 0x20) | (v == '"') | (v == '\\'));
    return {letters, lane_bits(escapes), lane_bits(reinterpret_cast<Bytes16>(letters < 0x20)) != 0};
}

VELVINOR_SHUFFLE_TARGET inline char* put_half(char* out, Bytes16 source, std::uint32_t lanes) {
    Bytes16 index;
    std::memcpy(&index, spread_index[lanes].data(), block);
    store_block(out, shuffle_bytes(source, index));
    return out + spread_length[lanes];
}

// A sorted block without six-byte escapes, escaped. The stores reach 8
// bytes past it at most.
VELVINOR_SHUFFLE_TARGET inline char* put_spread(char* out, const Spread& sorted) {
    constexpr Bytes16 solidi = {'\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\',
                                '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\'};
    out = put_half(out, __builtin_shufflevector(sorted.letters, solidi, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20,
                                                21, 22, 23),
                   sorted.lanes & 0xff);
    return put_half(out, __builtin_shufflevector(sorted.letters, solidi, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                 19, 20, 21, 22, 23),
                    sorted.lanes >> 8);
}

// Bytes escaped one at a time, for the blocks that hold a six-byte escape.
// The stores reach 7 bytes past the escaped bytes.
char* put_escaped_bytes(char* out, const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (escaped_length[c] == 1) {
            *out++ = p[i];
        } else {
            std::memcpy(out, escape_text[c].data(), 8);
            out += escaped_length[c];
        }
    }
    return out;
}

// The text escaped for a JSON string, by spreading, from byte `i` on (the
// bytes before it are written already). The stores reach up to 32 bytes
// past the end of the escaped text, as put_escaped's do.
VELVINOR_SHUFFLE_TARGET inline char* put_escaped_spread_from(char* out, std::string_view text, std::size_t i) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (; i + block <= n; i += block) {
        const Spread sorted = sort_block(load_block(p + i));
        out = sorted.long_escapes ? put_escaped_bytes(out, p + i, block) : put_spread(out, sorted);
    }
    const std::size_t rest = n - i;
    if (rest == 0) return out;
    if (n >= block) {
        // The text's last block, which overlaps what is written already:
        // it is written again from where its first byte went, which gives
        // those bytes as they are and the rest behind them.
        const Spread sorted = sort_block(load_block(p + n - block));
        if (sorted.long_escapes) return put_escaped_bytes(out, p + i, rest);
        const std::uint32_t written = sorted.lanes & ((1u << (block - rest)) - 1);
        out -= spread_length[written & 0xff] + spread_length[written >> 8] - 16 + (block - rest);
        return put_spread(out, sorted);
    }
    const PaddedTail tail(p, n);
    const Spread sorted = sort_block(load_block(tail.bytes));
    if (sorted.long_escapes) return put_escaped_bytes(out, p, n);
    return put_spread(out, sorted) - (block - n);
}

VELVINOR_SHUFFLE_TARGET char* put_escaped_spread(char* out, std::string_view text) {
    return put_escaped_spread_from(out, text, 0);
}

#if defined(__x86_64__)
// With AVX2, two blocks at a time: the same sorting on 32 bytes, and the
// four halves spread by two shuffles. Looked up at run time as well.
#define VELVINOR_HAS_WIDE_SHUFFLE 1
#define VELVINOR_WIDE_TARGET __attribute__((target("avx2,popcnt")))

bool has_wide_shuffle() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return supported;
}

// The spreading shuffles of two half blocks, by the offsets of their
// entries in spread_index (16 times their sets of lanes).
VELVINOR_WIDE_TARGET inline __m256i two_indexes(std::uint64_t first, std::uint64_t second) {
    const char* tables = reinterpret_cast<const char*>(spread_index.data());
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables + first));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables + second));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Thirty-two bytes sorted as sort_block does: what they write (each byte or
// its letter), bit i of `lanes` set where byte i takes a two-byte escape,
// and whether one takes a six-byte escape.
struct WideSpread {
    __m256i letters;
    std::uint32_t lanes;
    bool long_escapes;
};

VELVINOR_WIDE_TARGET inline WideSpread sort_wide(const char* p) {
    const __m256i letters_by_value = _mm256_broadcastsi128_si256(reinterpret_cast<__m128i>(control_letters));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i letter = _mm256_shuffle_epi8(letters_by_value, _mm256_adds_epu8(v, _mm256_set1_epi8(0x70)));
    const __m256i letters = _mm256_max_epu8(v, letter);
    const __m256i last_control = _mm256_set1_epi8(0x1f);
    const __m256i controls = _mm256_cmpeq_epi8(_mm256_min_epu8(v, last_control), v);
    const __m256i long_controls = _mm256_cmpeq_epi8(_mm256_min_epu8(letters, last_control), letters);
    const __m256i escapes = _mm256_or_si256(
        controls, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
    return {letters, static_cast<std::uint32_t>(_mm256_movemask_epi8(escapes)),
            _mm256_movemask_epi8(long_controls) != 0};
}

VELVINOR_WIDE_TARGET inline std::size_t escapes_before(std::uint64_t lanes) {
    return static_cast<std::size_t>(_mm_popcnt_u64(lanes));
}

// A sorted 32 bytes without six-byte escapes, escaped: the four halves are
// spread by two shuffles and stored where the escapes before them put
// them, each place counted from `out` alone. The stores reach 8 bytes past.
VELVINOR_WIDE_TARGET inline char* put_wide(char* out, const WideSpread& sorted) {
    const __m256i solidi = _mm256_set1_epi8('\\');
    const std::uint64_t lanes = sorted.lanes;
    static_assert(sizeof spread_index[0] == 16, "each set of lanes has sixteen bytes of shuffle");
    const std::uint64_t at0 = lanes << 4 & 0xff0, at1 = lanes >> 4 & 0xff0, at2 = lanes >> 12 & 0xff0,
                        at3 = lanes >> 20 & 0xff0;
    // Halves 0 and 2 (the low half of each block), then 1 and 3.
    const __m256i even = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(sorted.letters, solidi), two_indexes(at0, at2));
    const __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(sorted.letters, solidi), two_indexes(at1, at3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 + escapes_before(lanes & 0xff)), _mm256_castsi256_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 + escapes_before(lanes & 0xffff)), _mm256_extracti128_si256(even, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24 + escapes_before(lanes & 0xffffff)), _mm256_extracti128_si256(odd, 1));
    return out + 32 + escapes_before(lanes);
}

VELVINOR_WIDE_TARGET char* put_escaped_wide(char* out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    constexpr std::size_t wide = 2 * block;
    if (n < wide) return put_escaped_spread_from(out, text, 0);
    std::size_t i = 0;
    for (; i + wide <= n; i += wide) {
        const WideSpread sorted = sort_wide(p + i);
        if (sorted.long_escapes) [[unlikely]] {
            out = put_escaped_bytes(out, p + i, wide);
        } else {
            out = put_wide(out, sorted);
        }
    }
    const std::size_t rest = n - i;
    if (rest == 0) return out;
    // The last 32 bytes, which overlap what is written already, written
    // again from where the first of them went.
    const WideSpread sorted = sort_wide(p + n - wide);
    if (sorted.long_escapes) return put_escaped_bytes(out, p + i, rest);
    const std::uint32_t written = sorted.lanes & ((1u << (wide - rest)) - 1);
    out -= (wide - rest) + escapes_before(written);
    return put_wide(out, sorted);
}
#endif
#endif

// The text escaped for a JSON string, an escape at a time. The stores reach
// up to 32 bytes past the end of the escaped text; every text in the
// document is followed by more than that of fixed text, which is written
// afterwards.
char* put_escaped_by_escape(char* out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 2 * block <= n; i += block) out = put_escaped_block(out, p + i);
    if (i == n) return out;
    const PaddedTail tail(p + i, n - i);
    out = put_escaped_block(out, tail.bytes);
    if (tail.size <= block) return out - (block - tail.size);
    out = put_escaped_block(out, tail.bytes + block);
    return out - (2 * block - tail.size);
}

// Thirty-two bytes at a time for the check of written forms: with AVX2
// one register, elsewhere two. No function takes or gives such a vector,
// whose passing differs between the two.
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef std::uint64_t Words4 __attribute__((vector_size(32)));

// What rules copying out is a control character, or a reverse solidus
// before a 'u' or a '/'. Each pair of bytes is looked at once, 32 pairs at
// a time: the first bytes for a reverse solidus, the second for what
// follows it and for control characters; the text's first byte is looked
// at alone. The last 32 pairs are taken again from the end, overlapping
// those before them, and a shorter text is padded with spaces, which never
// count against it. Any lane counts, so the lanes are gathered and looked
// at once.
[[gnu::always_inline]] inline bool escaped_as_put(const char* p, std::size_t n) {
    constexpr std::size_t wide = sizeof(Bytes32);
    if (n == 0) return true;
    if (static_cast<unsigned char>(p[0]) < 0x20) return false;
    Bytes32 against{};
    const auto look_at_pairs_from = [&against](const char* at) {
        Bytes32 v, next;
        std::memcpy(&v, at, wide);
        std::memcpy(&next, at + 1, wide);
        against |= reinterpret_cast<Bytes32>((next < 0x20) | ((v == '\\') & ((next == 'u') | (next == '/'))));
    };
    if (n <= wide) {
        char padded[wide + 1];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, p, n);
        look_at_pairs_from(padded);
    } else {
        for (std::size_t i = 0; i + wide < n; i += wide) look_at_pairs_from(p + i);
        look_at_pairs_from(p + n - wide - 1);
    }
    const auto words = reinterpret_cast<Words4>(against);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool escaped_as_put_wide(const char* p, std::size_t n) {
    return escaped_as_put(p, n);
}

bool has_avx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

}  // namespace

bool is_escaped_as_put(std::string_view written) {
#if defined(__x86_64__)
    if (has_avx2()) return escaped_as_put_wide(written.data(), written.size());
#endif
    return escaped_as_put(written.data(), written.size());
}

std::vector<JsonEscaper> usable_json_escapers() {
    std::vector<JsonEscaper> usable{JsonEscaper::by_escape};
#if defined(VELVINOR_HAS_SHUFFLE)
    if (has_shuffle()) usable.push_back(JsonEscaper::spread);
#endif
#if defined(VELVINOR_HAS_WIDE_SHUFFLE)
    if (has_wide_shuffle()) usable.push_back(JsonEscaper::wide);
#endif
    return usable;
}

JsonEscaper fastest_json_escaper() {
#if defined(VELVINOR_HAS_WIDE_SHUFFLE)
    if (has_wide_shuffle()) return JsonEscaper::wide;
#endif
#if defined(VELVINOR_HAS_SHUFFLE)
    if (has_shuffle()) return JsonEscaper::spread;
#endif
    return JsonEscaper::by_escape;
}

char* put_json_escaped(char* out, std::string_view text, JsonEscaper escaper) {
    switch (escaper) {
#if defined(VELVINOR_HAS_WIDE_SHUFFLE)
        case JsonEscaper::wide:
            return put_escaped_wide(out, text);
#endif
#if defined(VELVINOR_HAS_SHUFFLE)
        case JsonEscaper::spread:
            return put_escaped_spread(out, text);
#endif
        default:
            return put_escaped_by_escape(out, text);
    }
}

}  // namespace velvinor::telegram
