// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/url.h"

#include <gtest/gtest.h>

namespace {

using parlume::EncodeUrlPath;
using parlume::ParseInteger;
using parlume::SplitUrl;
using parlume::UrlParts;

TEST(SplitUrl, Cases) {
  struct Case {
    std::string address;
    UrlParts want;
  };
  // Scheme is upper-cased and HTTP when absent; a prefix of more than 8 letters is not a scheme,
  // so "abcdefghi" becomes the host. The port is 80 when absent, empty or not a number, even for
  // HTTPS; only "https" with no colon gets 443. The host ends at the first '/', otherwise at '?',
  // otherwise at ';', and the path gains a leading '/'. "#" and what follows go to fragment, and
  // the path is escaped as EncodeUrlPath does.
  const Case cases[] = {
    {"example.com/feed.xml", {"HTTP", "example.com", 80, "/feed.xml", ""}},
    {"Https://example.com/a", {"HTTPS", "example.com", 443, "/a", ""}},
    {"ftp://example.com/a", {"FTP", "example.com", 80, "/a", ""}},
    {"http://example.com:81/a", {"HTTP", "example.com", 81, "/a", ""}},
    {"https://example.com:/a", {"HTTPS", "example.com", 80, "/a", ""}},
    {"https://example.com:abc/a", {"HTTPS", "example.com", 80, "/a", ""}},
    {"https://example.com:8443", {"HTTPS", "example.com", 8443, "/", ""}},
    {"http://example.com?a=1", {"HTTP", "example.com", 80, "/?a=1", ""}},
    {"http://example.com;x", {"HTTP", "example.com", 80, "/;x", ""}},
    {"http://example.com;x?a=1", {"HTTP", "example.com;x", 80, "/?a=1", ""}},
    {"http://example.com?a=/b", {"HTTP", "example.com?a=", 80, "/b", ""}},
    {"http://example.com", {"HTTP", "example.com", 80, "/", ""}},
    {"", {"HTTP", "", 80, "", ""}},
    {"/news/feed.xml", {"HTTP", "", 80, "/news/feed.xml", ""}},
    {"http://example.com/f?a=1#top?b", {"HTTP", "example.com", 80, "/f?a=1", "top?b"}},
    {"http://example.com/a b\xE7\xBA\x80", {"HTTP", "example.com", 80, "/a%20b%C3%A7%C2%BA\x80", ""}},
    {"abcdefgh://host/x", {"ABCDEFGH", "host", 80, "/x", ""}},
    {"abcdefghi://host/x", {"HTTP", "abcdefghi", 80, "//host/x", ""}},
    {"http://example.com/go?to=http://other/x", {"HTTP", "example.com", 80, "/go?to=http://other/x", ""}},
  };
  // Each field is compared separately, so a failure names the address and the field that differs.
  for (const Case& c : cases) {
    UrlParts got = SplitUrl(c.address);
    EXPECT_EQ(got.scheme, c.want.scheme) << c.address;
    EXPECT_EQ(got.host, c.want.host) << c.address;
    EXPECT_EQ(got.port, c.want.port) << c.address;
    EXPECT_EQ(got.path, c.want.path) << c.address;
    EXPECT_EQ(got.fragment, c.want.fragment) << c.address;
  }
}

// Each byte from A0 to FF is taken as Latin-1 and written as its two UTF-8 bytes in escapes: 0xE7
// becomes C3 A7, giving "%C3%A7". Bytes 80 to 9F, control bytes including NUL and tab, and ASCII
// punctuation pass through unchanged. Space becomes %20, and an existing "%" escape is kept as it
// is, never escaped again.
TEST(EncodeUrlPath, LatinOneTravelsAsUtf8EscapesAndNothingIsEscapedTwice) {
  const struct {
    std::string in, out;
  } cases[] = {
    {"a b", "a%20b"},
    {"\xE7", "%C3%A7"},
    {"\xE9", "%C3%A9"},
    {"\xFF", "%C3%BF"},
    {"\xC0", "%C3%80"},
    {"\xBA", "%C2%BA"},
    {"\xA0", "%C2%A0"},
    {"\x80\x9F", "\x80\x9F"},
    {"%C3%A9 %20", "%C3%A9%20%20"},
    {std::string("a\0\tb", 4), std::string("a\0\tb", 4)},
    {"/?a=1&b=<>\"", "/?a=1&b=<>\""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUrlPath(c.in), c.out) << c.in;
}

// The whole text must be an optional sign followed by decimal digits within int range.
// "2147483648" is one past the largest int and gives nullopt, as do a leading space, a hex prefix,
// trailing letters, empty text and a lone sign. The smallest value is written as -2147483647 - 1
// because 2147483648 alone does not fit in an int.
TEST(ParseInteger, WholeDecimalNumbersIn32Bits) {
  const struct {
    const char* text;
    std::optional<int> want;
  } cases[] = {
    {"81", 81}, {"+7", 7}, {"-5", -5}, {"0", 0}, {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt}, {"99999999999", std::nullopt},
    {"", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt},
    {"abc", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.want) << c.text;
}

// The web's own examples of resolution against one base, and what a feed
// or a redirect brings besides.
TEST(ResolveUrl, References) {
  // Besides relative resolution: a base without a scheme is read as http, a reference with its own
  // scheme (https:, mailto:) comes back unchanged, an empty base returns the reference as is, and
  // "./" after '?' is left alone because it belongs to the query.
  const struct {
    const char* base;
    const char* reference;
    const char* want;
  } cases[] = {
    {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
    {"http://a/b/c/d;p?q", "/g", "http://a/g"},
    {"http://a/b/c/d;p?q", "//g", "http://g"},
    {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
    {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
    {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
    {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
    {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
    {"http://a/b/c/d;p?q", "..", "http://a/b/"},
    {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
    {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
    {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
    {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
    {"https://n.com.br:8443/feed", "materia/1", "https://n.com.br:8443/materia/1"},
    {"http://n.com.br", "materia", "http://n.com.br/materia"},
    {"n.com.br/rss/feed.xml", "/m/1", "http://n.com.br/m/1"},
    {"http://n.com.br/rss", "https://outro.br/x", "https://outro.br/x"},
    {"http://n.com.br/rss", "mailto:r@n.com.br", "mailto:r@n.com.br"},
    {"", "materia/1", "materia/1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parlume::ResolveUrl(c.base, c.reference), c.want) << c.base << " + " << c.reference;
  }
}

}  // namespace

// A "//" reference keeps the base's scheme, and an absolute path keeps the base's host and port,
// as the 8443 case shows.
TEST(ResolveUrl, AddressesAsPagesAndServersWriteThem) {
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;
  } cases[] = {
      {"https://site.example:8443/blog/feed.xml", "/2024/post.html", "https://site.example:8443/2024/post.html"},
      {"http://site.example", "feed.xml", "http://site.example/feed.xml"},
      {"http://site.example/old/", "https://new.example/feed", "https://new.example/feed"},
      {"https://site.example/feed", "//cdn.example/x", "https://cdn.example/x"},
      // A "://" inside the query does not make the reference absolute.
      {"http://site.example/a/b", "/?u=http://other/", "http://site.example/?u=http://other/"},
      {"http://site.example/a/b", "?u=https://other/x", "http://site.example/a/b?u=https://other/x"},
      {"http://site.example/a/b", "#http://other", "http://site.example/a/b#http://other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parlume::ResolveUrl(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
  }
}
