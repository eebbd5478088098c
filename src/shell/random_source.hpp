#pragma once

#include <cstddef>
#include <span>

#include "util/result.hpp"

namespace velvinor::shell {

// The operating system's random source.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // Fills `out` with random bytes. Any thread. Fails with the system's
    // error text when the source cannot deliver.
    virtual Status fill(std::span<std::byte> out) = 0;
};

}  // namespace velvinor::shell
