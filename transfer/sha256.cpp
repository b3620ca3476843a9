// SPDX-License-Identifier: MIT
#include "transfer/sha256.h"

#include <algorithm>
#include <type_traits>

#include "transfer/processor_features.h"
#include "transfer/sha256_compress.h"

namespace tessavo {
namespace {

constexpr std::size_t BLOCK = 64;

}  // namespace

static_assert(std::is_same_v<sha256::State, std::array<std::uint32_t, 8>>);

Sha256::Sha256(Engine engine)
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
  const sha256::Compress instructions =
      engine == Engine::Fastest && ProcessorHasShaInstructions() ? sha256::InstructionCompressor() : nullptr;
  m_usesInstructions = instructions != nullptr;
  m_compress = m_usesInstructions ? instructions : sha256::CompressPortable;
}

// Whole blocks of the caller's bytes are compressed where they lie, all in one call: the instruction
// code keeps the state in its registers from one block to the next. Only a block's worth split across
// calls goes through the buffer.
void Sha256::Add(std::span<const std::uint8_t> bytes) {
  m_length += bytes.size();
  if (m_buffered > 0) {
    const std::size_t take = std::min(bytes.size(), BLOCK - m_buffered);
    std::copy_n(bytes.begin(), take, m_buffer.begin() + static_cast<std::ptrdiff_t>(m_buffered));
    m_buffered += take;
    bytes = bytes.subspan(take);
    if (m_buffered < BLOCK) {
      return;
    }
    m_compress(m_state, m_buffer.data(), 1);
    m_buffered = 0;
  }
  const std::size_t blocks = bytes.size() / BLOCK;
  if (blocks > 0) {
    m_compress(m_state, bytes.data(), blocks);
    bytes = bytes.subspan(blocks * BLOCK);
  }
  std::copy(bytes.begin(), bytes.end(), m_buffer.begin());
  m_buffered = bytes.size();
}

Sha256::Digest Sha256::Finish() {
  // Taken before the padding is added, because Add counts those bytes in m_length too.
  const std::uint64_t bits = m_length * 8;
  // A 1 bit, zeros up to 8 bytes before a block's end, then the length in bits, big-endian.
  std::array<std::uint8_t, 72> padding{};
  padding[0] = 0x80;
  // The count includes the 0x80 byte. With 3 bytes buffered it is 53, and 3 + 53 + 8 fills one
  // block. From 56 on the length no longer fits, so a second block is used: 60 buffered gives 60,
  // ending at 128. The longest padding, at 56 buffered, is 64 + 8 = 72 bytes, the size of the
  // array.
  const std::size_t zeros = (m_buffered < 56 ? 56 - m_buffered : 120 - m_buffered);
  for (std::size_t i = 0; i < 8; ++i) {
    padding[zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  }
  Add(std::span<const std::uint8_t>(padding.data(), zeros + 8));
  Digest digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
      // Most significant byte first, whatever the processor's byte order.
      digest[4 * i + byte] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * byte));
    }
  }
  return digest;
}

std::string Sha256::Hex(const Digest& digest) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0F];
  }
  return text;
}

}  // namespace tessavo
