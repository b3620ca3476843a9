// SPDX-License-Identifier: MIT
#pragma once

// Finding a line's end and copying a line: the two steps done for every record of a data file. Inline,
// so that the batcher's loop over the lines of a report calls nothing for a line that lies within
// the block read.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TESSAVO_HAVE_SSE2 1
#else
#define TESSAVO_HAVE_SSE2 0
#endif

namespace tessavo::line_scan {

inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;

inline constexpr std::uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
inline constexpr std::uint64_t LOW_7_BITS = 0x7F7F7F7F7F7F7F7FULL;

// The top bit of each byte of `word` that is zero, and of no other byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & LOW_7_BITS) + LOW_7_BITS) | word | LOW_7_BITS);
}

#if TESSAVO_HAVE_SSE2
// Bit i set where byte i of `bytes` is a CR or a LF.
inline int LineEndMask(__m128i bytes) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
}
#endif

// The first CR or LF in [from, to), or nullptr. Lines are short and there are millions of them: one
// pass over many bytes at a time beats a library search for each of the two bytes. Sixteen at a time
// where the processor has SSE2 (every x86-64), else eight, and the last few one by one.
inline const std::uint8_t* FindLineEnd(const std::uint8_t* from, const std::uint8_t* to) {
#if TESSAVO_HAVE_SSE2
  constexpr std::size_t VECTOR = sizeof(__m128i);
  for (; static_cast<std::size_t>(to - from) >= VECTOR; from += VECTOR) {
    const int ends = LineEndMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    if (ends != 0) {
      return from + std::countr_zero(static_cast<unsigned>(ends));
    }
  }
#endif
  constexpr std::size_t WORD = sizeof(std::uint64_t);
  for (; static_cast<std::size_t>(to - from) >= WORD; from += WORD) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, WORD);
    const std::uint64_t ends =
        ZeroBytes(word ^ (CR * EVERY_BYTE_01)) | ZeroBytes(word ^ (LF * EVERY_BYTE_01));
    if (ends == 0) {
      continue;
    }
    const int bit =
        std::endian::native == std::endian::little ? std::countr_zero(ends) : std::countl_zero(ends);
    return from + bit / 8;
  }
  for (; from < to; ++from) {
    if (*from == CR || *from == LF) {
      return from;
    }
  }
  return nullptr;
}

// Copies exactly `count` bytes. A line is some tens of bytes: fixed-size moves that overlap where the
// count is not a multiple of their size beat a library call for each line, and write nothing outside
// [to, to + count), so the stale bytes behind a report's payload stay what they were.
inline void CopyLine(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  constexpr std::size_t CHUNK = 16;
  if (count >= CHUNK) {
    for (std::size_t done = 0; done + CHUNK <= count; done += CHUNK) {
      std::memcpy(to + done, from + done, CHUNK);
    }
    std::memcpy(to + count - CHUNK, from + count - CHUNK, CHUNK);
    return;
  }
  if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
    return;
  }
  if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = from[i];
  }
}

}  // namespace tessavo::line_scan
