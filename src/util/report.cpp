#include "util/report.hpp"

#include <cstdio>
#include <string>

namespace velvinor {

void report_failure(std::string_view prefix, const Error& error) {
    // Written in one call so lines of concurrent reports never interleave.
    std::string line;
    line.reserve(prefix.size() + error.text.size() + 1);
    line.append(prefix).append(error.text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace velvinor
