// SPDX-License-Identifier: MIT
// SHA-256's compression in plain C++, for processors without SHA instructions: every round written
// out, with the working variables passed around rather than moved and the message words in a ring of
// sixteen, so that they stay in registers.

#include <bit>

#include "transfer/sha256_compress.h"

namespace tessavo::sha256 {
namespace {

std::uint32_t LoadBe32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         std::uint32_t{at[3]};
}

// One round. The eight working variables shift by one place each round; instead of moving them, the
// caller names them shifted, and only the two that change are written.
inline void Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                  std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t kw) {
  const std::uint32_t t1 =
      h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + kw;
  const std::uint32_t t2 =
      (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
  d += t1;
  h = t1 + t2;
}

// The message word of round `i` from the sixteen kept in `w`: the first sixteen are the block's, each
// later one replaces the one sixteen rounds older.
template <std::size_t I>
std::uint32_t Word(std::array<std::uint32_t, 16>& w) {
  if constexpr (I >= 16) {
    const std::uint32_t minus15 = w[(I + 1) % 16];
    const std::uint32_t minus2 = w[(I + 14) % 16];
    const std::uint32_t s0 = std::rotr(minus15, 7) ^ std::rotr(minus15, 18) ^ (minus15 >> 3);
    const std::uint32_t s1 = std::rotr(minus2, 17) ^ std::rotr(minus2, 19) ^ (minus2 >> 10);
    w[I % 16] += s0 + w[(I + 9) % 16] + s1;
  }
  return K[I] + w[I % 16];
}

// Sixteen rounds from round I; the variables are back in their places after each eight.
template <std::size_t I>
void SixteenRounds(std::array<std::uint32_t, 16>& w, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                   std::uint32_t& d, std::uint32_t& e, std::uint32_t& f, std::uint32_t& g, std::uint32_t& h) {
  Round(a, b, c, d, e, f, g, h, Word<I>(w));
  Round(h, a, b, c, d, e, f, g, Word<I + 1>(w));
  Round(g, h, a, b, c, d, e, f, Word<I + 2>(w));
  Round(f, g, h, a, b, c, d, e, Word<I + 3>(w));
  Round(e, f, g, h, a, b, c, d, Word<I + 4>(w));
  Round(d, e, f, g, h, a, b, c, Word<I + 5>(w));
  Round(c, d, e, f, g, h, a, b, Word<I + 6>(w));
  Round(b, c, d, e, f, g, h, a, Word<I + 7>(w));
  Round(a, b, c, d, e, f, g, h, Word<I + 8>(w));
  Round(h, a, b, c, d, e, f, g, Word<I + 9>(w));
  Round(g, h, a, b, c, d, e, f, Word<I + 10>(w));
  Round(f, g, h, a, b, c, d, e, Word<I + 11>(w));
  Round(e, f, g, h, a, b, c, d, Word<I + 12>(w));
  Round(d, e, f, g, h, a, b, c, Word<I + 13>(w));
  Round(c, d, e, f, g, h, a, b, Word<I + 14>(w));
  Round(b, c, d, e, f, g, h, a, Word<I + 15>(w));
}

void CompressBlock(State& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 16> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = LoadBe32(block + 4 * i);
  }
  auto [a, b, c, d, e, f, g, h] = state;
  SixteenRounds<0>(w, a, b, c, d, e, f, g, h);
  SixteenRounds<16>(w, a, b, c, d, e, f, g, h);
  SixteenRounds<32>(w, a, b, c, d, e, f, g, h);
  SixteenRounds<48>(w, a, b, c, d, e, f, g, h);
  const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i) {
    state[i] += add[i];
  }
}

}  // namespace

void CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    CompressBlock(state, blocks + 64 * i);
  }
}

}  // namespace tessavo::sha256
