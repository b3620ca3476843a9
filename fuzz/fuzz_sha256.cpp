// SPDX-License-Identifier: MIT
// SHA-256 by its two ways of hashing: whatever the bytes and however they are split across calls, the
// processor's SHA instructions (where this processor has them) and the portable code give one digest.
// The first input byte chooses the pieces; the rest is the message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/fuzz_require.h"
#include "transfer/sha256.h"

namespace {

tessavo::Sha256::Digest HashInPieces(tessavo::Sha256 hash, std::span<const std::uint8_t> message,
                                     std::uint8_t split) {
  // Piece sizes from 1 to 256 that change from call to call, so that calls end on and across blocks.
  std::size_t piece = std::size_t{split} + 1;
  while (!message.empty()) {
    const std::size_t take = std::min(piece, message.size());
    hash.Add(message.first(take));
    message = message.subspan(take);
    piece = (piece * 5 + 3) % 256 + 1;
  }
  return hash.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // An exact-size copy: a read one byte past the message is a read past this allocation.
  const auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size - 1);
  std::copy(data + 1, data + size, copy.get());
  const std::span<const std::uint8_t> message(copy.get(), size - 1);

  tessavo::Sha256 whole(tessavo::Sha256::Engine::Portable);
  whole.Add(message);
  const tessavo::Sha256::Digest expected = whole.Finish();
  FUZZ_REQUIRE(HashInPieces(tessavo::Sha256(tessavo::Sha256::Engine::Portable), message, data[0]) ==
               expected);
  FUZZ_REQUIRE(HashInPieces(tessavo::Sha256(tessavo::Sha256::Engine::Fastest), message, data[0]) == expected);
  return 0;
}
