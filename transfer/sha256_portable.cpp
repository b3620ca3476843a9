// SPDX-License-Identifier: MIT
// SHA-256's compression in plain C++, for processors without SHA instructions: eight rounds a step
// with the working variables passed around rather than moved, so that they stay in registers.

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

void CompressBlock(State& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = LoadBe32(block + 4 * i);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  auto [a, b, c, d, e, f, g, h] = state;
  for (std::size_t i = 0; i < 64; i += 8) {
    Round(a, b, c, d, e, f, g, h, K[i] + w[i]);
    Round(h, a, b, c, d, e, f, g, K[i + 1] + w[i + 1]);
    Round(g, h, a, b, c, d, e, f, K[i + 2] + w[i + 2]);
    Round(f, g, h, a, b, c, d, e, K[i + 3] + w[i + 3]);
    Round(e, f, g, h, a, b, c, d, K[i + 4] + w[i + 4]);
    Round(d, e, f, g, h, a, b, c, K[i + 5] + w[i + 5]);
    Round(c, d, e, f, g, h, a, b, K[i + 6] + w[i + 6]);
    Round(b, c, d, e, f, g, h, a, K[i + 7] + w[i + 7]);
  }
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
