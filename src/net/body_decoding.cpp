// SPDX-License-Identifier: GPL-3.0-or-later
// Content decoding of HTTP bodies. The client asks for gzip or deflate and
// gets back whatever the server chose; zlib reads both (its automatic header
// detection takes gzip and zlib streams, and a "deflate" that some servers
// send raw, without the zlib header, is read raw). The decoded size is
// bounded while it grows: a small body that would inflate past the limit (a
// decompression bomb) stops there, as a failure, with nothing kept.
#include "net/body_decoding.h"

#include <zlib.h>

#include <algorithm>

namespace parlume {

namespace {

// Window bits: 15 with 32 added detects gzip or zlib; -15 is raw deflate.
constexpr int kDetectHeader = 15 + 32;
constexpr int kRawDeflate = -15;
constexpr size_t kStep = 256 * 1024;

std::string Lowered(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return out;
}

// Owns a zlib stream so that every way out ends it.
struct Inflater {
  z_stream stream{};
  bool open = false;
  explicit Inflater(int window_bits) { open = inflateInit2(&stream, window_bits) == Z_OK; }
  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

BodyDecoding Inflate(const std::string& in, std::string& out, int window_bits, size_t max_bytes) {
  Inflater z(window_bits);
  if (!z.open) return BodyDecoding::Broken;
  out.clear();
  z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.stream.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    size_t have = out.size();
    // One byte past the limit tells a body of exactly the limit from a larger one.
    size_t room = std::min(kStep, max_bytes + 1 - have);
    out.resize(have + room);
    z.stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.stream.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z.stream, Z_NO_FLUSH);
    out.resize(have + room - z.stream.avail_out);
    if (out.size() > max_bytes) return BodyDecoding::TooLarge;
    if (rc == Z_STREAM_END) {
      // gzip allows several members one after another; bytes after the
      // last one that begin no member are passed over, as browsers do.
      bool member_follows = window_bits != kRawDeflate && z.stream.avail_in >= 2 &&
                            z.stream.next_in[0] == 0x1F && z.stream.next_in[1] == 0x8B;
      if (!member_follows) return BodyDecoding::Done;
      if (inflateReset(&z.stream) != Z_OK) return BodyDecoding::Broken;
      continue;
    }
    if (rc == Z_BUF_ERROR && z.stream.avail_in == 0) return BodyDecoding::Broken;  // cut short
    if (rc != Z_OK && rc != Z_BUF_ERROR) return BodyDecoding::Broken;
  }
}

}  // namespace

BodyDecoding DecodeBody(std::string_view encoding, std::string& body, size_t max_bytes) {
  std::string name = Lowered(encoding);
  // An answer without a body (a 304, a HEAD-like error) may name its encoding.
  if (name.empty() || name == "identity" || body.empty()) return BodyDecoding::Done;
  if (name != "gzip" && name != "x-gzip" && name != "deflate") {
    body.clear();
    return BodyDecoding::Unknown;
  }
  // Input larger than 4 GiB cannot come: bodies stop at the client's limit.
  std::string out;
  BodyDecoding result = Inflate(body, out, kDetectHeader, max_bytes);
  if (result == BodyDecoding::Broken && name == "deflate") result = Inflate(body, out, kRawDeflate, max_bytes);
  if (result == BodyDecoding::Done) body = std::move(out);
  else body.clear();
  return result;
}

}  // namespace parlume
