// SPDX-License-Identifier: MIT
// SHA-256's compression with the processor's SHA instructions (x86 and x86-64). This file is built
// without special compiler flags: the functions that use the instructions carry a target attribute,
// and Sha256 calls them only where the processor said it has them.

#include "transfer/processor_features.h"
#include "transfer/sha256_compress.h"

#if TESSAVO_X86
#include <immintrin.h>

#if defined(_MSC_VER) && !defined(__clang__)
#define TESSAVO_SHA_TARGET
#define TESSAVO_SHA_ENTRY
#else
#define TESSAVO_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
// A 32-bit caller (a thread the system started, say) may hand over a stack aligned to 4 bytes only,
// while the 16-byte values this code spills need 16: the entry aligns it itself.
#if defined(__i386__)
#define TESSAVO_SHA_ENTRY TESSAVO_SHA_TARGET __attribute__((force_align_arg_pointer))
#else
#define TESSAVO_SHA_ENTRY TESSAVO_SHA_TARGET
#endif
#endif
#endif

namespace tessavo::sha256 {
namespace {

#if TESSAVO_X86
// Four rounds with the message words `words` (in the order the rounds use them). The instructions
// keep the working variables as the pairs A B E F and C D G H; each does two rounds.
TESSAVO_SHA_TARGET inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words, std::size_t round) {
  const __m128i sum = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[round])));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
}

// The next four message words from the sixteen before them, oldest first.
TESSAVO_SHA_TARGET inline __m128i NextWords(__m128i minus16, __m128i minus12, __m128i minus8,
                                            __m128i minus4) {
  const __m128i minus7 = _mm_alignr_epi8(minus4, minus8, 4);
  return _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(minus16, minus12), minus7), minus4);
}

// Four big-endian message words from the block.
TESSAVO_SHA_TARGET inline __m128i LoadWords(const std::uint8_t* at) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), byteSwap);
}

TESSAVO_SHA_ENTRY void CompressWithInstructions(State& state, const std::uint8_t* blocks, std::size_t count) {
  // Lanes named from the highest down: A B C D and E F G H become the pairs the instructions take.
  const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (std::size_t block = 0; block < count; ++block, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w0 = LoadWords(blocks);
    __m128i w1 = LoadWords(blocks + 16);
    __m128i w2 = LoadWords(blocks + 32);
    __m128i w3 = LoadWords(blocks + 48);
    FourRounds(abef, cdgh, w0, 0);
    FourRounds(abef, cdgh, w1, 4);
    FourRounds(abef, cdgh, w2, 8);
    FourRounds(abef, cdgh, w3, 12);
    for (std::size_t round = 16; round < 64; round += 16) {
      w0 = NextWords(w0, w1, w2, w3);
      FourRounds(abef, cdgh, w0, round);
      w1 = NextWords(w1, w2, w3, w0);
      FourRounds(abef, cdgh, w1, round + 4);
      w2 = NextWords(w2, w3, w0, w1);
      FourRounds(abef, cdgh, w2, round + 8);
      w3 = NextWords(w3, w0, w1, w2);
      FourRounds(abef, cdgh, w3, round + 12);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

Compress InstructionCompressor() {
#if TESSAVO_X86
  return CompressWithInstructions;
#else
  return nullptr;
#endif
}

}  // namespace tessavo::sha256
