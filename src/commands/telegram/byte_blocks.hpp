// Sixteen bytes at a time, for the table's renderings: the compilers'
// generic vector types, which become SSE2 on x86-64 and NEON on arm64. Each
// lane of a comparison is all ones where the byte passes. Internal to
// telegram/.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velvinor::telegram::blocks {

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Words2 __attribute__((vector_size(16)));

constexpr std::size_t block = 16;

inline Bytes16 load_block(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, block);
    return v;
}

inline void store_block(char* out, Bytes16 v) { std::memcpy(out, &v, block); }

// Little-endian loads put the first byte of a block in the lowest bits.
static_assert(std::endian::native == std::endian::little, "the block code locates bytes from the low end");

}  // namespace velvinor::telegram::blocks
