// SPDX-License-Identifier: MIT
#pragma once

// What the processor offers beyond plain C++, in one place: SSE2, which the build either may assume or
// may not (known when compiling), and the SHA instructions, which only the processor itself can tell
// (asked at run time, so that one build runs on processors with and without them).

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TESSAVO_HAVE_SSE2 1
#else
#define TESSAVO_HAVE_SSE2 0
#endif

// x86 and x86-64 can be asked with cpuid what they have; code for their extensions is compiled with a
// target attribute of its own and used only where the processor has them.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TESSAVO_X86 1
#else
#define TESSAVO_X86 0
#endif

namespace tessavo {

// The processor has the SHA extensions and the SSSE3 and SSE4.1 instructions that hashing with them
// also needs. Asked once; false on any other processor.
bool ProcessorHasShaInstructions();

}  // namespace tessavo
