// SPDX-License-Identifier: MIT
// SHA-256 against the published test vectors, whole and in pieces of every awkward size.

#include "transfer/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavo {
namespace {

// Each case runs through one parameterized test, which hashes its message once per piece size with
// a fresh Sha256 and compares the hex text with the expected digest, so a failure at some sizes
// only points to how input is carried between Add calls.
struct VectorCase {
  const char* name;
  std::string message;
  const char* digest;
};

std::string Hash(const std::string& message, std::size_t piece) {
  Sha256 hash;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
  // An empty message skips the loop, so Finish runs with no Add before it.
  for (std::size_t at = 0; at < message.size(); at += piece) {
    // The last piece is cut to what remains: 112 bytes in pieces of 65 go in as 65 and 47.
    hash.Add(std::span<const std::uint8_t>(bytes + at, std::min(piece, message.size() - at)));
  }
  return Sha256::Hex(hash.Finish());
}

class Sha256Vectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Sha256Vectors, GivesThePublishedDigestWhateverThePieces) {
  const VectorCase& vector = GetParam();
  // SHA-256 works on 64-byte blocks, so 63 and 65 shift the piece edges against the block edges,
  // while 1 << 20 (1048576) exceeds the longest message and passes each non-empty one in a single
  // Add.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64},
                                  std::size_t{65}, std::size_t{1} << 20}) {
    EXPECT_EQ(Hash(vector.message, piece), vector.digest) << "in pieces of " << piece;
  }
}

// The names become part of the test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Published, Sha256Vectors,
    ::testing::Values(
        VectorCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        VectorCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a block of its own.
        VectorCase{"FiftySixBytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        VectorCase{"OneHundredTwelveBytes",
                   "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
                   "mnopqrsm"
                   "nopqrstnopqrstu",
                   "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        VectorCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tessavo
