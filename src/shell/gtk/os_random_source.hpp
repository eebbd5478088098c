#pragma once

#include "shell/random_source.hpp"

namespace velvinor::gtk {

// The kernel's random source (getrandom), which never hands out bytes before
// it is seeded.
class OsRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override;
};

}  // namespace velvinor::gtk
