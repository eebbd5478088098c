// UTS #46 ToASCII through ICU's C API, shared by the builds that link ICU.
// The including file declares that API first: from ICU's headers
// (domain_to_ascii_icu.cpp), or by hand for the ICU that macOS ships as
// libicucore, whose SDK has no ICU headers (domain_to_ascii_icucore.cpp).
// Names used: UIDNA, UIDNAInfo, UErrorCode, U_ZERO_ERROR,
// U_BUFFER_OVERFLOW_ERROR, U_FAILURE, the UIDNA_ option and error constants
// below, uidna_openUTS46, uidna_nameToASCII_UTF8, uidna_close.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velvinor::url::detail::icu_uts46 {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// ICU's UTS #46 object is immutable once opened, so one instance serves every
// thread; the function-local static makes the opening itself thread-safe.
inline const UIDNA* shared_idna() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        if (U_FAILURE(status)) {
            uidna_close(opened);
            opened = nullptr;
        }
        return std::unique_ptr<UIDNA, IdnaCloser>(opened);
    }();
    return idna.get();
}

// ICU always checks hyphens and DNS lengths; the address parser runs ToASCII
// with CheckHyphens and VerifyDnsLength off, so those errors do not count.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// What domain_to_ascii.hpp's uts46_to_ascii promises.
inline bool to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = shared_idna();
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto length = static_cast<int32_t>(domain.size());

    // Mapping can grow a label (one code point to several, then Punycode), so
    // start with room to spare and retry once with the size ICU asks for.
    out.resize(std::min<std::size_t>(domain.size() + domain.size() / 2 + 16, INT32_MAX));
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info{};
        info.size = static_cast<int16_t>(sizeof info);
        const int32_t written = uidna_nameToASCII_UTF8(
            idna, domain.data(), length, out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(written));
            continue;
        }
        if (U_FAILURE(status) || written < 0) return false;
        out.resize(static_cast<std::size_t>(written));
        return (info.errors & ~kIgnoredErrors) == 0;
    }
    return false;
}

}  // namespace velvinor::url::detail::icu_uts46
