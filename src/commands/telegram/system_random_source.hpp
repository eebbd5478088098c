// The random source of the operating system, behind the shell's interface.
#pragma once

#include <cstddef>
#include <span>

#include "shell/random_source.hpp"

namespace velvinor::telegram {

class SystemRandomSource final : public shell::RandomSource {
public:
    // Fills `out` from getentropy. Any thread. Fails with the system's
    // error text.
    Status fill(std::span<std::byte> out) override;
};

}  // namespace velvinor::telegram
