// SPDX-License-Identifier: MIT
// Silences one of GCC's warnings over a function where GCC 12, optimising, reports a fault that
// cannot happen inside the standard library's own inlined copies (a vector grown by an insert, a
// string built by concatenation): its value-range tracking loses the sizes it has just checked and
// warns of bounds or overlaps of 2^63 bytes. Only GCC is concerned; clang does not know the names.
//   TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  ...the function...  TESSAVO_GCC_FALSE_POSITIVE_END
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define TESSAVO_GCC_PRAGMA(text) _Pragma(#text)
#define TESSAVO_GCC_FALSE_POSITIVE_BEGIN(warning) \
  TESSAVO_GCC_PRAGMA(GCC diagnostic push) TESSAVO_GCC_PRAGMA(GCC diagnostic ignored warning)
#define TESSAVO_GCC_FALSE_POSITIVE_BEGIN2(first, second) \
  TESSAVO_GCC_FALSE_POSITIVE_BEGIN(first) TESSAVO_GCC_PRAGMA(GCC diagnostic ignored second)
#define TESSAVO_GCC_FALSE_POSITIVE_END TESSAVO_GCC_PRAGMA(GCC diagnostic pop)
#else
#define TESSAVO_GCC_FALSE_POSITIVE_BEGIN(warning)
#define TESSAVO_GCC_FALSE_POSITIVE_BEGIN2(first, second)
#define TESSAVO_GCC_FALSE_POSITIVE_END
#endif
