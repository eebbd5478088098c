// The one platform seam of the address parser: UTS #46 ToASCII. The ICU build
// supplies it in domain_to_ascii_icu.cpp; another platform may supply its own.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::url::detail {

// Runs UTS #46 ToASCII on the UTF-8 `domain` with the flags the address parser
// uses for hosts of special URLs: nontransitional processing, CheckBidi and
// CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off.
// On success replaces `out` with the ASCII result and returns true; returns
// false when ToASCII records an error. Safe to call from any thread.
bool uts46_to_ascii(std::string_view domain, std::string& out);

}  // namespace velvinor::url::detail
