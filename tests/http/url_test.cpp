#include "http/url.h"

#include <gtest/gtest.h>

namespace velmora::http {
namespace {

TEST(ResolveUrl, OneSpellingPerAddress) {
    const struct {
        const char* base;
        const char* ref;
        const char* expected;  // "" when there is no http(s) address
    } cases[] = {
        {"http://Site.EXAMPLE:80/a/b/c?q=1", "../x", "http://site.example/a/x"},
        {"https://site.example/a/b", "//other.example/p", "https://other.example/p"},
        {"https://site.example/a/b?q=1#f", "#top", "https://site.example/a/b?q=1"},
        {"https://site.example/a/b?q=1", "", "https://site.example/a/b?q=1"},
        {"https://site.example/a/b", "?z=2#f", "https://site.example/a/b?z=2"},
        {"https://site.example/a/b", "  /trimmed\n", "https://site.example/trimmed"},
        {"https://site.example/a/", "d e.html", "https://site.example/a/d%20e.html"},
        {"https://site.example/", "/a/./b/../c", "https://site.example/a/c"},
        {"https://site.example:443/", "HTTP://SITE.example:8080", "http://site.example:8080/"},
        {"https://site.example/", "https://site.example?", "https://site.example/?"},
        {"https://site.example/", "mailto:a@b.example", ""},
        {"https://site.example/", "javascript:go()", ""},
        {"https://site.example/", "file:///etc/passwd", ""},
        {"https://site.example/", "ftp://site.example/", ""},
        {"https://site.example/", "http://", ""},
        {"https://site.example/", "/%63afe?q=%7e%2f", "https://site.example/cafe?q=~%2F"},
    };
    for (const auto& c : cases) {
        const std::optional<TUrl> url = ResolveUrl(c.base, c.ref);
        EXPECT_EQ(url ? url->Text() : std::string(), c.expected) << c.base << " + " << c.ref;
    }
}

TEST(WithoutUserInfo, EveryAddressInATextLosesItsCredentials) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://alice:secret@host.example/", "http://host.example/"},
        {"https://bob@host.example:8443/a?u=x@y", "https://host.example:8443/a?u=x@y"},
        {"http://u:p@ss@host.example", "http://host.example"},
        {"http://u:p@host.example\\@evil/", "http://host.example\\@evil/"},
        {"HTTP://U:P@HOST/#a@b", "HTTP://HOST/#a@b"},
        {"http://host.example/path@x", "http://host.example/path@x"},
        {"robots.txt of http://a:s@h/ and https://b:t@i/x: 500",
         "robots.txt of http://h/ and https://i/x: 500"},
        {"http://a:s@h", "http://h"},
        {"no address, a@b.example", "no address, a@b.example"},
        {"://x@y", "://y"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutUserInfo(c.in), c.out) << c.in;
}

TEST(FoldPercentEncoding, UnreservedCharactersDecodedOtherEscapesUpperCase) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://x.example/%63afe", "https://x.example/cafe"},
        {"/%41%7a%30%2D%5f%7E", "/Az0-_~"},
        {"/a%2fb%3F%c3%a9", "/a%2Fb%3F%C3%A9"},
        {"/%2e%2E/x", "/%2E%2E/x"},  // no dot segment made after resolution
        {"/100%", "/100%"},
        {"/%g1%4", "/%g1%4"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldPercentEncoding(c.in), c.out) << c.in;
}

TEST(ResolveUrl, PartsOfTheAddress) {
    const std::optional<TUrl> url = ParseUrl("https://Shop.Example:8443/a/b?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Origin(), "https://shop.example:8443");
    EXPECT_EQ(url->Path, "/a/b");
    EXPECT_EQ(url->Query, "x=1&y");
    EXPECT_FALSE(ParseUrl("/relative"));
}

}  // namespace
}  // namespace velmora::http
