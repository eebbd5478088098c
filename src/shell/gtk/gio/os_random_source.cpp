#include "shell/gtk/gio/os_random_source.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace velvinor::gtk {

Status OsRandomSource::fill(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{std::strerror(errno)};
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace velvinor::gtk
