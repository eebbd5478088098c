// The builder the program's main() runs: the host over this build's
// platform. Kept apart from host.cpp so that what links the host without a
// platform of the desktop's (the tests) does not need one.
#include "host/host.hpp"

namespace velvinor::shell {

std::unique_ptr<AppBuilder> make_app_builder(int argc, char** argv) {
    return std::make_unique<Host>(
        [argc, argv](const ShellConfig& config) { return make_platform(config, argc, argv); });
}

}  // namespace velvinor::shell
