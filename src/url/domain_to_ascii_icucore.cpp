// UTS #46 through the ICU that macOS ships as /usr/lib/libicucore.A.dylib
// (linked with -licucore). The SDK has no ICU headers, so the few parts of
// ICU's C API used are declared here, with the signatures and values of
// ICU's uidna.h and utypes.h, stable since ICU 4.6. libicucore exports the
// functions under their plain names, without ICU's version suffix.
#include "url/domain_to_ascii.hpp"

#include <cstdint>

extern "C" {

struct UIDNA;

// A C enum in ICU, so int-sized; the fixed type keeps every code ICU may
// store (warnings are negative) a valid value.
enum UErrorCode : int {
    U_ZERO_ERROR = 0,
    U_BUFFER_OVERFLOW_ERROR = 15,
};

// UBool is one byte in every ICU version (int8_t, later bool).
struct UIDNAInfo {
    int16_t size;
    int8_t isTransitionalDifferent;
    int8_t reservedB3;
    uint32_t errors;
    int32_t reservedI2;
    int32_t reservedI3;
};

UIDNA* uidna_openUTS46(uint32_t options, UErrorCode* pErrorCode);
void uidna_close(UIDNA* idna);
int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, int32_t length, char* dest,
                               int32_t capacity, UIDNAInfo* pInfo, UErrorCode* pErrorCode);

}  // extern "C"

namespace {

inline bool U_FAILURE(UErrorCode code) { return code > U_ZERO_ERROR; }

enum : uint32_t {
    UIDNA_CHECK_BIDI = 0x4,
    UIDNA_CHECK_CONTEXTJ = 0x8,
    UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10,
};

enum : uint32_t {
    UIDNA_ERROR_EMPTY_LABEL = 0x1,
    UIDNA_ERROR_LABEL_TOO_LONG = 0x2,
    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 0x4,
    UIDNA_ERROR_LEADING_HYPHEN = 0x8,
    UIDNA_ERROR_TRAILING_HYPHEN = 0x10,
    UIDNA_ERROR_HYPHEN_3_4 = 0x20,
};

static_assert(sizeof(UIDNAInfo) == 16, "UIDNAInfo as ICU lays it out");

}  // namespace

#include "url/uts46_through_icu.hpp"

namespace velvinor::url::detail {

bool uts46_to_ascii(std::string_view domain, std::string& out) {
    return icu_uts46::to_ascii(domain, out);
}

}  // namespace velvinor::url::detail
