// SPDX-License-Identifier: MIT
#pragma once

// SHA-256 (FIPS 180-4), for the update record: which file a console got, by its content.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessavo {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void Add(std::span<const std::uint8_t> bytes);
  // Ends the hash; the object is spent afterwards.
  Digest Finish();

  // The digest as 64 lower-case hex digits.
  static std::string Hex(const Digest& digest);

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state{};
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes added
};

}  // namespace tessavo
