// The builder the program's main() runs: the host over this build's
// platform. Compiled into each backend's executable rather than into the
// host's library, which the tests link without a platform of the desktop's.
#include "host/host.hpp"

namespace velvinor::shell {

std::unique_ptr<AppBuilder> make_app_builder(int argc, char** argv) {
    return std::make_unique<Host>(
        [argc, argv](const ShellConfig& config) { return make_platform(config, argc, argv); });
}

}  // namespace velvinor::shell
