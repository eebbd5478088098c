#pragma once

#include "shell/random_source.hpp"

namespace velvinor::gtk {

// The random source of the program on Linux. Each fill takes a fresh
// 256-bit key from the kernel (getrandom, which never hands out bytes before
// it is seeded) and writes the ChaCha20 key stream of that key (libsodium's
// IETF variant), so that a table's hundreds of kilobytes of identifiers cost
// one system call rather than one per 256 bytes' worth of kernel work. The
// key is wiped before fill returns; nothing is kept between fills. Any
// thread.
class OsRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override;
};

}  // namespace velvinor::gtk
