// SPDX-License-Identifier: MIT
#pragma once

// SHA-256 (FIPS 180-4), for the update record: which file a console got, by its content. It hashes
// with the processor's SHA instructions where the processor has them (asked at run time), else with
// plain C++; both give the same digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessavo {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // Fastest: the processor's SHA instructions where it has them, else the portable code. Portable:
  // always plain C++ (the tests hold one to the other).
  enum class Engine : std::uint8_t { Fastest, Portable };

  Sha256() : Sha256(Engine::Fastest) {}
  explicit Sha256(Engine engine);
  void Add(std::span<const std::uint8_t> bytes);
  // Ends the hash; the object is spent afterwards.
  Digest Finish();

  // This object hashes with the processor's SHA instructions.
  bool UsesProcessorInstructions() const { return m_usesInstructions; }

  // The digest as 64 lower-case hex digits.
  static std::string Hex(const Digest& digest);

 private:
  using Compress = void (*)(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                            std::size_t count);

  std::array<std::uint32_t, 8> m_state;
  Compress m_compress = nullptr;
  bool m_usesInstructions = false;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes added
};

}  // namespace tessavo
