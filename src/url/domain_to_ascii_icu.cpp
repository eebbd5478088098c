#include "url/domain_to_ascii.hpp"

#include <unicode/uidna.h>

#include "url/uts46_through_icu.hpp"

namespace velvinor::url::detail {

bool uts46_to_ascii(std::string_view domain, std::string& out) {
    return icu_uts46::to_ascii(domain, out);
}

}  // namespace velvinor::url::detail
