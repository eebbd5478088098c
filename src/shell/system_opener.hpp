#pragma once

#include <string_view>

#include "util/result.hpp"

namespace velvinor::shell {

// Hands an address to the system, which picks the application for it.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;

    // Starts the system opener with `address` as its one argument. Main
    // thread. Fails only when the opener cannot be started; how it ends is
    // not looked at.
    virtual Status open(std::string_view address) = 0;
};

}  // namespace velvinor::shell
