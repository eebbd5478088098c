#pragma once

#include "shell/random_source.hpp"

namespace velvinor::gtk {

// The random source of the program on Linux: the kernel's (getrandom),
// which never hands out bytes before it is seeded. Any thread.
class OsRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override;
};

}  // namespace velvinor::gtk
