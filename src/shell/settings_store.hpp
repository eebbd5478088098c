#pragma once

#include <cstdint>
#include <string_view>

#include "util/result.hpp"

namespace velvinor::shell {

// The per-user settings of the application identifier. Reads behave like the
// macOS user defaults: a missing or unreadable value reads as 0 or false.
// Main thread only.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::int64_t integer_for_key(std::string_view key) = 0;
    virtual bool bool_for_key(std::string_view key) = 0;

    // Stores the value so that it outlives the run; fails with the reason
    // when it could not be kept.
    virtual Status set_integer(std::string_view key, std::int64_t value) = 0;
    virtual Status set_bool(std::string_view key, bool value) = 0;
};

}  // namespace velvinor::shell
