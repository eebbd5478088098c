// Arbitrary bytes as an address, alone and against a few bases. Whatever
// parses must serialise to an address that parses back to itself with the
// same origin: the navigation policy parses addresses that came out of the
// parser again, and must reach the same decision.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "url/url.hpp"

namespace {

using velvinor::url::Url;

const std::vector<Url>& bases() {
    static const std::vector<Url> parsed = [] {
        std::vector<Url> out;
        for (const char* base : {"https://example.com/a/b?c#d", "file:///C:/x", "sc://h/p", "about:blank"}) {
            std::optional<Url> url = Url::parse(base);
            if (!url) __builtin_trap();
            out.push_back(std::move(*url));
        }
        return out;
    }();
    return parsed;
}

void check_round_trip(const Url& url) {
    const std::optional<Url> again = Url::parse(url.href());
    if (!again || again->href() != url.href()) __builtin_trap();
    if (again->has_opaque_path() != url.has_opaque_path()) __builtin_trap();
    if (again->origin().serialize() != url.origin().serialize()) __builtin_trap();
}

void check(const std::optional<Url>& url, std::string_view input) {
    if (!url) return;
    check_round_trip(*url);
    // The setters run the parser from the middle of its state machine.
    Url with_host = *url;
    with_host.set_host(input);
    check_round_trip(with_host);
    Url with_hostname = *url;
    with_hostname.set_hostname(input);
    check_round_trip(with_hostname);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(Url::parse(input), input);
    for (const Url& base : bases()) check(Url::parse(input, base), input);

    // Decoded pairs survive being written out and read back.
    const auto pairs = velvinor::url::parse_form_urlencoded(input);
    if (velvinor::url::parse_form_urlencoded(velvinor::url::serialize_form_urlencoded(pairs)) != pairs) {
        __builtin_trap();
    }
    return 0;
}
