#include "commands/telegram/system_random_source.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

// POSIX declares getentropy in <unistd.h>; some systems declare it only in
// <sys/random.h>, which both of our systems have.
#include <sys/random.h>
#include <unistd.h>

namespace velvinor::telegram {

namespace {

// getentropy refuses requests larger than this.
constexpr std::size_t max_entropy_request = 256;

}  // namespace

Status SystemRandomSource::fill(std::span<std::byte> out) {
    while (!out.empty()) {
        const std::size_t chunk = std::min(out.size(), max_entropy_request);
        if (getentropy(out.data(), chunk) != 0) {
            const int error = errno;
            return make_error(std::generic_category().message(error));
        }
        out = out.subspan(chunk);
    }
    return {};
}

}  // namespace velvinor::telegram
