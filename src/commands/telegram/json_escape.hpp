// Cell texts escaped for a JSON string, the document's one costly part. There
// are several ways, all giving the same bytes; the document takes the
// fastest that the processor runs, and the tests compare them all.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velvinor::telegram {

enum class JsonEscaper {
    by_escape,  // any processor: each escape found and written on its own
    spread,     // a byte shuffle spreads sixteen bytes at a time (SSSE3, NEON)
    wide,       // the same, thirty-two bytes at a time (AVX2)
};

// Those this processor runs, by_escape first and the fastest last.
std::vector<JsonEscaper> usable_json_escapers();
JsonEscaper fastest_json_escaper();

// The most bytes a text of `size` bytes takes escaped: six a byte (\u00XX).
constexpr std::size_t max_escaped_size(std::size_t size) { return 6 * size; }

// Writes `text` escaped, without quotation marks: '"' and '\' and the
// control characters with a reverse solidus (\b \t \n \f \r, the others as
// \u00XX with lowercase digits), every other byte as itself. Returns the end
// of what it wrote. Its stores reach up to 32 bytes past that end, bytes
// which the caller writes over afterwards or leaves unused, so `out` must
// have room for max_escaped_size(text.size()) + 32 bytes. `escaper` must be
// one of usable_json_escapers().
char* put_json_escaped(char* out, std::string_view text, JsonEscaper escaper);

// Whether `written`, what stands between the quotation marks of a
// well-formed JSON string, is byte for byte what put_json_escaped writes for
// the text it stands for, so that it may be copied instead of escaped again.
// It is when it holds no control character and no \u or \/ escape: then
// every escape in it is one of the two-byte ones put_json_escaped writes for
// the same character, and every other byte stands for itself. That is how
// JSON.stringify writes any well-formed text whose only control characters
// are \b \t \n \f \r. An escaped reverse solidus just before a 'u' or '/'
// is taken for such an escape as well: a cautious no costs only the escaping.
bool is_escaped_as_put(std::string_view written);

}  // namespace velvinor::telegram
