#include "shell/gtk/gio/os_random_source.hpp"

#include <sodium.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace velvinor::gtk {

namespace {

Status kernel_random(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{std::strerror(errno)};
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// The key stream of one key and nonce is at most 2^32 blocks of 64 bytes;
// longer requests move on to the next nonce.
constexpr std::size_t stream_per_nonce = std::size_t{1} << 30;

}  // namespace

Status OsRandomSource::fill(std::span<std::byte> out) {
    if (out.empty()) return {};
    // Picks the fastest implementation for this processor; safe to call
    // from any number of threads, and again.
    static const bool library_ready = sodium_init() >= 0;
    if (!library_ready) return Error{"the cryptography library could not be initialised"};

    std::array<unsigned char, crypto_stream_chacha20_ietf_KEYBYTES> key;
    if (Status keyed = kernel_random(key.data(), key.size()); !keyed) return keyed;
    std::array<unsigned char, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    std::size_t left = out.size();
    while (left != 0) {
        const std::size_t chunk = std::min(left, stream_per_nonce);
        crypto_stream_chacha20_ietf(at, chunk, nonce.data(), key.data());
        sodium_increment(nonce.data(), nonce.size());
        at += chunk;
        left -= chunk;
    }
    sodium_memzero(key.data(), key.size());
    return {};
}

}  // namespace velvinor::gtk
