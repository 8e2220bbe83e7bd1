// SPDX-License-Identifier: GPL-3.0-or-later
// Tests on sixteen bytes at once, for the scanners that copy runs of plain text
// whole and stop only at the bytes they must look at. A test on lanes leaves
// each lane all ones or all zeros; LaneMask turns lanes into a mask with bit i
// set for byte i. SSE2 (always there on x86-64) carries them where the compiler
// has it; elsewhere, or with PARLUME_PORTABLE_BYTES, plain C++ does, with the
// same results (both are always compiled, so tests hold one beside the other).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parlume {

namespace portable_bytes {

struct Bytes16 {
  uint8_t lane[16];
};

inline Bytes16 Load16(const char* p) {
  Bytes16 bytes;
  std::memcpy(bytes.lane, p, 16);
  return bytes;
}
inline void Store16(char* out, Bytes16 bytes) { std::memcpy(out, bytes.lane, 16); }

template <typename Test>
inline Bytes16 EachLane(Bytes16 bytes, Test test) {
  for (uint8_t& b : bytes.lane) b = test(b) ? 0xFF : 0x00;
  return bytes;
}
inline Bytes16 LanesEqual(Bytes16 bytes, char c) {
  return EachLane(bytes, [c](uint8_t b) { return b == static_cast<uint8_t>(c); });
}
// Bytes from 0 to n, unsigned.
inline Bytes16 LanesUpTo(Bytes16 bytes, uint8_t n) {
  return EachLane(bytes, [n](uint8_t b) { return b <= n; });
}
inline Bytes16 LanesOr(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.lane[i] |= b.lane[i];
  return a;
}
inline Bytes16 LanesAnd(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.lane[i] &= b.lane[i];
  return a;
}
inline Bytes16 LanesOrByte(Bytes16 bytes, uint8_t bits) {
  for (uint8_t& b : bytes.lane) b |= bits;
  return bytes;
}
inline Bytes16 NoLanes() { return Bytes16{}; }
// The top bit of each lane.
inline unsigned LaneMask(Bytes16 bytes) {
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(bytes.lane[i] >> 7) << i;
  return mask;
}

}  // namespace portable_bytes

#if defined(__SSE2__)
namespace sse2_bytes {

using Bytes16 = __m128i;

inline Bytes16 Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(char* out, Bytes16 bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes); }
inline Bytes16 LanesEqual(Bytes16 bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
inline Bytes16 LanesUpTo(Bytes16 bytes, uint8_t n) {
  __m128i limit = _mm_set1_epi8(static_cast<char>(n));
  return _mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes);
}
inline Bytes16 LanesOr(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
inline Bytes16 LanesAnd(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
inline Bytes16 LanesOrByte(Bytes16 bytes, uint8_t bits) {
  return _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(bits)));
}
inline Bytes16 NoLanes() { return _mm_setzero_si128(); }
inline unsigned LaneMask(Bytes16 bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

}  // namespace sse2_bytes
#endif

#if defined(__SSE2__) && !defined(PARLUME_PORTABLE_BYTES)
using namespace sse2_bytes;
#else
using namespace portable_bytes;
#endif

inline unsigned BytesEqual(Bytes16 bytes, char c) { return LaneMask(LanesEqual(bytes, c)); }
inline unsigned BytesUpTo(Bytes16 bytes, uint8_t n) { return LaneMask(LanesUpTo(bytes, n)); }

// The first `c` in [p, e), or nullptr. For the short distances inside markup
// (to a tag's ">", to a value's closing quote) this beats a call to memchr.
inline const char* FindByte(const char* p, const char* e, char c) {
  for (; e - p >= 16; p += 16) {
    if (unsigned found = BytesEqual(Load16(p), c)) return p + std::countr_zero(found);
  }
  for (; p < e; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

}  // namespace parlume
