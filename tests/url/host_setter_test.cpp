// The host and hostname setters, beyond what toascii.json reaches: ports,
// empty hosts, file: and opaque-path addresses.
#include <gtest/gtest.h>

#include <optional>

#include "url/url.hpp"

namespace velvinor::url {
namespace {

TEST(HostSetter, Table) {
    struct Case {
        const char* address;
        bool hostname_only;
        const char* value;
        const char* href;
    };
    const Case cases[] = {
        {"https://x/p", false, "a.example:8080", "https://a.example:8080/p"},
        {"https://x:99/p", false, "a.example:443", "https://a.example/p"},
        {"https://x:99/p", false, "a.example", "https://a.example:99/p"},
        // The host is kept even though the port after it is out of range.
        {"https://x/p", false, "a.example:65536", "https://a.example/p"},
        {"https://x/p", false, "a.example/evil?q", "https://a.example/p"},
        {"https://x/p", false, "[0::1]:81", "https://[::1]:81/p"},
        {"https://x/p", false, "", "https://x/p"},
        {"https://x/p", false, "a b", "https://x/p"},
        {"https://x/p", true, "a.example:8080", "https://x/p"},
        {"https://x/p", true, "A.Example", "https://a.example/p"},
        {"file://host/p", false, "localhost", "file:///p"},
        {"file:///p", false, "a.example", "file://a.example/p"},
        {"sc://x/p", false, "", "sc:///p"},
        {"sc://u@x/p", false, "", "sc://u@x/p"},
        {"mailto:a@b", false, "c", "mailto:a@b"},
    };
    for (const Case& c : cases) {
        std::optional<Url> url = Url::parse(c.address);
        ASSERT_TRUE(url.has_value()) << c.address;
        if (c.hostname_only) {
            url->set_hostname(c.value);
        } else {
            url->set_host(c.value);
        }
        EXPECT_EQ(url->href(), c.href) << c.address << (c.hostname_only ? " hostname = " : " host = ") << c.value;
    }
}

}  // namespace
}  // namespace velvinor::url
