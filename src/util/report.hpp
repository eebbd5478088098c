#pragma once

#include <string_view>

#include "util/result.hpp"

namespace velvinor {

// One line on standard error: the fixed prefix, the error's text, a line feed.
void report_failure(std::string_view prefix, const Error& error);

}  // namespace velvinor
