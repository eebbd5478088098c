#include "shell/gtk/gio/os_random_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>
#include <vector>

namespace velvinor::gtk {
namespace {

bool has_nonzero(std::vector<std::byte>::const_iterator begin, std::vector<std::byte>::const_iterator end) {
    return std::any_of(begin, end, [](std::byte b) { return b != std::byte{0}; });
}

// Every request comes back filled to its last byte, also one far larger
// than the kernel hands out in one call (32 MiB from getrandom).
TEST(OsRandomSource, FillsEveryByteOfEveryRequest) {
    OsRandomSource random;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                             std::size_t{4096 + 17}, std::size_t{40} << 20}) {
        std::vector<std::byte> bytes(size, std::byte{0});
        ASSERT_TRUE(random.fill(bytes).ok()) << size;
        // 32 zero bytes in a row from a working source: chance 2^-256.
        for (std::size_t at = 0; at + 32 <= size; at += 4096) {
            EXPECT_TRUE(has_nonzero(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 32)))
                << "size " << size << ", bytes from " << at;
        }
        if (size >= 32) {
            EXPECT_TRUE(has_nonzero(bytes.end() - 32, bytes.end())) << "size " << size << ", last bytes";
        }
    }
}

// The table copy draws its identifiers from here, on whatever thread; two
// draws never repeat each other.
TEST(OsRandomSource, DrawsDifferAcrossCallsAndThreads) {
    OsRandomSource random;
    std::array<std::array<std::byte, 16>, 8> draws{};
    std::vector<std::thread> threads;
    for (auto& draw : draws) {
        threads.emplace_back([&random, &draw] { EXPECT_TRUE(random.fill(draw).ok()); });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        for (std::size_t j = i + 1; j < draws.size(); ++j) EXPECT_NE(draws[i], draws[j]) << i << " and " << j;
    }
}

}  // namespace
}  // namespace velvinor::gtk
