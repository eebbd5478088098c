#include "commands/telegram/system_random_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velvinor::telegram {
namespace {

// getentropy serves at most 256 bytes a call, so a large request must come
// back filled to its last byte, not only its first chunk.
TEST(SystemRandomSource, FillsRequestsLargerThanOneSystemCall) {
    SystemRandomSource random;
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 4096u + 17u}) {
        std::vector<std::byte> bytes(size, std::byte{0});
        ASSERT_TRUE(random.fill(bytes).ok()) << size;
        // 32 zero bytes in a row from a working source: chance 2^-256.
        for (std::size_t at = 0; at + 32 <= size; at += 32) {
            EXPECT_TRUE(std::any_of(bytes.begin() + at, bytes.begin() + at + 32,
                                    [](std::byte b) { return b != std::byte{0}; }))
                << "size " << size << ", bytes from " << at;
        }
        if (size >= 32) {
            EXPECT_TRUE(std::any_of(bytes.end() - 32, bytes.end(),
                                    [](std::byte b) { return b != std::byte{0}; }))
                << "size " << size << ", last bytes";
        }
    }
}

}  // namespace
}  // namespace velvinor::telegram
