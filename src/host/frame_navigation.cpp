#include "host/frame_navigation.hpp"

#include <array>
#include <string_view>

namespace velvinor::shell {

bool frame_loads_by_itself(const url::Url& target) {
    constexpr std::array<std::string_view, 6> loaded{"http", "https", "blob", "data", "about", "javascript"};
    for (std::string_view scheme : loaded) {
        if (target.scheme() == scheme) return true;
    }
    return false;
}

}  // namespace velvinor::shell
