// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/body_decoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "body_helpers.h"

namespace {

using parlume::BodyDecoding;
using parlume::DecodeBody;
using net_testing::Compress;

// DecodeBody rewrites its body argument in place and returns a BodyDecoding verdict. Every case
// here uses a 1 MiB limit, so only the encoding decides the outcome. The encoding name is matched
// without regard to case or surrounding blanks, and deflate passes with or without its zlib
// wrapper. Gzip members are joined, and trailing bytes after the last member are ignored. A Broken
// or Unknown result leaves the body empty.
TEST(BodyDecodingTest, Encodings) {
  // Non-ASCII UTF-8 bytes in the feed make any decoder that mangled bytes above 0x7F fail the
  // comparison.
  const std::string feed = "<rss><channel><title>Not\xC3\xAD" "cias</title></channel></rss>";
  // Compressed once and shared by every gzip case, including the truncated one, which keeps only
  // the first half of these bytes.
  const std::string gzip = Compress(feed, net_testing::kGzip);
  struct Case {
    const char* name;
    std::string encoding;
    std::string body;
    BodyDecoding result;
    std::string decoded;
  } cases[] = {
    {"none", "", feed, BodyDecoding::Done, feed},
    {"identity", "identity", feed, BodyDecoding::Done, feed},
    {"gzip", "gzip", gzip, BodyDecoding::Done, feed},
    {"capitals and blanks", " GZip ", gzip, BodyDecoding::Done, feed},
    {"x-gzip", "x-gzip", gzip, BodyDecoding::Done, feed},
    {"deflate in its zlib wrapper", "deflate", Compress(feed, net_testing::kZlib), BodyDecoding::Done, feed},
    {"deflate sent raw", "deflate", Compress(feed, net_testing::kRaw), BodyDecoding::Done, feed},
    {"two gzip members", "gzip", gzip + Compress("<!-- fim -->", net_testing::kGzip), BodyDecoding::Done,
     feed + "<!-- fim -->"},
    {"bytes after the last member", "gzip", gzip + "\n\n", BodyDecoding::Done, feed},
    {"an empty body", "gzip", "", BodyDecoding::Done, ""},
    {"cut short", "gzip", gzip.substr(0, gzip.size() / 2), BodyDecoding::Broken, ""},
    {"not compressed at all", "gzip", feed, BodyDecoding::Broken, ""},
    {"an encoding never asked for", "br", "\x1b\x03\x00", BodyDecoding::Unknown, ""},
  };
  // The case is bound by non-const reference because DecodeBody replaces c.body with its decoded
  // form, which the next check compares.
  for (Case& c : cases) {
    // 1 << 20 is 1048576 bytes, far above any decoded size here, so no case can fail on size.
    EXPECT_EQ(DecodeBody(c.encoding, c.body, 1 << 20), c.result) << c.name;
    EXPECT_EQ(c.body, c.decoded) << c.name;
  }
}

// The limit holds for the decoded size: exactly the limit passes, one byte
// more is refused, and a bomb stops at the limit with nothing kept.
TEST(BodyDecodingTest, DecodedSizeIsBounded) {
  constexpr size_t kLimit = 1 << 20;
  // 1048576 'a' bytes compress to a small gzip member, but decoding it fills the limit exactly, so
  // exact.size() must then equal kLimit.
  std::string exact = Compress(std::string(kLimit, 'a'), net_testing::kGzip);
  EXPECT_EQ(DecodeBody("gzip", exact, kLimit), BodyDecoding::Done);
  EXPECT_EQ(exact.size(), kLimit);
  // One byte more, 1048577 decoded bytes, must be refused, and the body must be emptied rather
  // than left half-decoded.
  std::string over = Compress(std::string(kLimit + 1, 'a'), net_testing::kGzip);
  EXPECT_EQ(DecodeBody("gzip", over, kLimit), BodyDecoding::TooLarge);
  EXPECT_TRUE(over.empty());
  // 64 << 20 is 67108864 zero bytes, which the next check shows compress to under 100 KiB (102400
  // bytes). The input is tiny, yet its output is 64 times the limit, so decoding has to stop on
  // output size, not input size.
  std::string bomb = Compress(std::string(64 << 20, '\0'), net_testing::kGzip);
  EXPECT_LT(bomb.size(), 100u << 10);
  EXPECT_EQ(DecodeBody("gzip", bomb, kLimit), BodyDecoding::TooLarge);
  EXPECT_TRUE(bomb.empty());
}

}  // namespace
