// Origins as the access check compares them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.hpp"

namespace velvinor::url {
namespace {

Origin origin_of(const char* address) {
    const std::optional<Url> url = Url::parse(address);
    EXPECT_TRUE(url.has_value()) << address;
    return url ? url->origin() : Origin::opaque();
}

TEST(Origin, SameAndDifferent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://a.example:443/", "https://a.example/x?y#z", true},
        {"https://A.EXAMPLE./", "https://a.example./", true},
        {"https://user:pw@a.example/", "https://a.example/", true},
        {"http://a.example/", "https://a.example/", false},
        {"https://a.example:8443/", "https://a.example/", false},
        {"https://a.example/", "https://b.a.example/", false},
        {"http://0x7f.1/", "http://127.0.0.1/", true},
        {"blob:https://a.example/0b1c", "https://a.example/", true},
        {"blob:https://a.example:443/0b1c", "https://a.example/", true},
        {"ws://a.example/", "http://a.example/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(origin_of(c.a) == origin_of(c.b), c.same) << c.a << " vs " << c.b;
    }
}

TEST(Origin, Serialisation) {
    struct Case {
        const char* address;
        const char* origin;
    };
    const Case cases[] = {
        {"https://a.example:443/p", "https://a.example"},
        {"https://a.example:8443/p", "https://a.example:8443"},
        {"http://[0:0::1]:8080/", "http://[::1]:8080"},
        {"ftp://a.example:21/", "ftp://a.example"},
        {"blob:https://a.example/0b1c", "https://a.example"},
        // Only an http(s) address inside blob: lends its origin.
        {"blob:ftp://a.example/0b1c", "null"},
        {"blob:blob:https://a.example/0b1c", "null"},
        {"blob:not an address", "null"},
        {"file:///etc/hosts", "null"},
        {"data:text/html,<p>", "null"},
        {"about:blank", "null"},
        {"tg://resolve?domain=x", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(origin_of(c.address).serialize(), c.origin) << c.address;
}

TEST(Origin, TupleParts) {
    const Origin origin = origin_of("https://[::1]:3000/app");
    EXPECT_FALSE(origin.is_opaque());
    EXPECT_EQ(origin.scheme(), "https");
    EXPECT_EQ(origin.host(), "[::1]");
    EXPECT_EQ(origin.port(), std::optional<std::uint16_t>(3000));
    EXPECT_EQ(origin, Origin::tuple("https", "[::1]", 3000));
    EXPECT_EQ(origin_of("https://a.example/").port(), std::nullopt);
}

// The parts WebKit reports for a frame's origin on macOS: read as the
// address they make, and refused where they make none or another.
TEST(Origin, FromEngineParts) {
    struct Case {
        const char* scheme;
        const char* host;
        std::uint32_t port;
        const char* origin;  // nullptr: none
    };
    const Case cases[] = {
        {"https", "app.velvinor.com", 0, "https://app.velvinor.com"},
        {"https", "app.velvinor.com", 443, "https://app.velvinor.com"},
        {"HTTPS", "App.Velvinor.COM", 0, "https://app.velvinor.com"},
        {"https", "127.0.0.1", 18443, "https://127.0.0.1:18443"},
        {"http", "localhost", 80, "http://localhost"},
        // IPv6, as the engine may write it with its brackets or without.
        {"https", "::1", 8443, "https://[::1]:8443"},
        {"https", "[::1]", 0, "https://[::1]"},
        {"https", "0:0::1", 0, "https://[::1]"},
        // No tuple origin: no host, a scheme without one, a port too large.
        {"https", "", 0, nullptr},
        {"", "app.velvinor.com", 0, nullptr},
        {"file", "", 0, nullptr},
        {"data", "x", 0, nullptr},
        {"https", "app.velvinor.com", 65536, nullptr},
        // Parts that would make another address must not name the app.
        {"https", "evil.example/@app.velvinor.com", 0, nullptr},
        {"https", "user@app.velvinor.com", 0, nullptr},
        {"https", "evil.example#app.velvinor.com", 0, nullptr},
        {"https", "evil.example?app.velvinor.com", 0, nullptr},
        {"https", "evil.example\\app.velvinor.com", 0, nullptr},
        {"https", "app.velvinor.com:443", 0, nullptr},
        {"https", "app velvinor.com", 0, nullptr},
        {"https://evil.example/", "app.velvinor.com", 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Origin> origin = origin_from_parts(c.scheme, c.host, c.port);
        if (c.origin == nullptr) {
            EXPECT_FALSE(origin.has_value()) << c.scheme << " " << c.host << " " << c.port << ": "
                                             << (origin ? origin->serialize() : "");
        } else {
            ASSERT_TRUE(origin.has_value()) << c.scheme << " " << c.host << " " << c.port;
            EXPECT_EQ(origin->serialize(), c.origin) << c.host;
        }
    }
    // The same origin as the address's, so that it compares with it.
    EXPECT_EQ(origin_from_parts("https", "::1", 3000), origin_of("https://[::1]:3000/app"));
}

TEST(Origin, OpaqueEqualsOnlyItself) {
    const Origin first = Origin::opaque();
    const Origin copy = first;
    EXPECT_TRUE(first.is_opaque());
    EXPECT_EQ(first.scheme(), "");
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, Origin::opaque());
    // Each reading of an opaque address's origin is a new origin, so two
    // data: pages never share one.
    const std::optional<Url> data = Url::parse("data:text/plain,x");
    ASSERT_TRUE(data.has_value());
    EXPECT_NE(data->origin(), data->origin());
    EXPECT_NE(first, Origin::tuple("https", "a.example", std::nullopt));
}

}  // namespace
}  // namespace velvinor::url
