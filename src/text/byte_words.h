// SPDX-License-Identifier: GPL-3.0-or-later
// Tests on sixteen bytes at once (SSE2, always there on x86-64), for the
// scanners that copy runs of plain text whole and stop only at the bytes they
// must look at. Each test gives a mask with bit i set for byte i.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace parlume {

inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(char* out, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes); }

inline unsigned BytesEqual(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// Bytes from 0 to n, unsigned.
inline unsigned BytesUpTo(__m128i bytes, uint8_t n) {
  __m128i limit = _mm_set1_epi8(static_cast<char>(n));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
}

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
