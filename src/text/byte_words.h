// Tests on eight bytes at once, for the scanners that copy runs of plain text
// whole and stop only at the bytes they must look at.
#pragma once

#include <bit>
#include <cstdint>

namespace parlume {

static_assert(std::endian::native == std::endian::little, "eight-byte steps read the first byte lowest");

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Some byte of w is below n (n at most 128).
constexpr uint64_t AnyBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighBits; }

// The high bit of each byte of w that equals b, and of no other.
constexpr uint64_t BytesEqual(uint64_t w, uint8_t b) {
  uint64_t x = w ^ (kOnes * b);
  return ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
}

}  // namespace parlume
