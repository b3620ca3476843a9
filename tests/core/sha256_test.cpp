// SPDX-License-Identifier: MIT
// SHA-256 against the published test vectors, whole and in pieces of every awkward size, by both ways
// of hashing: the processor's SHA instructions and the portable code, each held to the other.

#include "transfer/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "transfer/processor_features.h"

namespace tessavo {
namespace {

enum class Path { Instructions, Portable };

std::string PathName(Path path) {
  return path == Path::Instructions ? "Instructions" : "Portable";
}

// The paths this processor can hash with: the instructions' path is tested only where it runs (a
// processor without them has no such case to run, rather than a skipped one); the test below holds
// the choice of path to what the processor offers.
std::vector<Path> PathsHere() {
  if (Sha256().UsesProcessorInstructions()) {
    return {Path::Instructions, Path::Portable};
  }
  return {Path::Portable};
}

template <typename Case>
using BothPathsTest = ::testing::TestWithParam<std::tuple<Case, Path>>;

// The message's digest, added in pieces whose sizes go round `pieces`.
std::string Hash(Path path, std::span<const std::uint8_t> message, const std::vector<std::size_t>& pieces) {
  Sha256 hash(path == Path::Portable ? Sha256::Engine::Portable : Sha256::Engine::Fastest);
  EXPECT_EQ(hash.UsesProcessorInstructions(), path == Path::Instructions);
  std::size_t next = 0;
  for (std::size_t at = 0; at < message.size(); next = (next + 1) % pieces.size()) {
    const std::size_t piece = std::min(pieces[next], message.size() - at);
    hash.Add(message.subspan(at, piece));
    at += piece;
  }
  return Sha256::Hex(hash.Finish());
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each case runs through one parameterized test, which hashes its message once per piece size with
// a fresh Sha256 and compares the hex text with the expected digest, so a failure at some sizes
// only points to how input is carried between Add calls.
struct VectorCase {
  const char* name;
  std::string message;
  const char* digest;
};

const VectorCase VECTORS[] = {
    {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the padding needs a block of its own.
    {"FiftySixBytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"OneHundredTwelveBytes",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsm"
     "nopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"MillionA", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

using Sha256Vectors = BothPathsTest<VectorCase>;

TEST_P(Sha256Vectors, GivesThePublishedDigestWhateverThePieces) {
  const auto& [vector, path] = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64},
                                  std::size_t{65}, std::size_t{1} << 20}) {
    EXPECT_EQ(Hash(path, Bytes(vector.message), {piece}), vector.digest) << "in pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, Sha256Vectors,
                         ::testing::Combine(::testing::ValuesIn(VECTORS), ::testing::ValuesIn(PathsHere())),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  PathName(std::get<1>(test.param));
                         });

// Random messages of every length up to a few blocks past the padding's edge cases, and some long
// ones, in pieces that fall on and across block boundaries: each path in pieces gives what the
// portable code gives for the whole message at once.
struct ChunkingCase {
  const char* name;
  std::vector<std::size_t> pieces;
};

const ChunkingCase CHUNKINGS[] = {
    {"Whole", {std::size_t{1} << 30}},
    {"Bytes", {1}},
    {"ThreeAndFive", {3, 5}},
    {"BlockLessOne", {63}},
    {"Block", {64}},
    {"BlockAndOne", {65}},
    {"ManyBlocksAndOdd", {7, 129, 200, 1}},
};

std::vector<std::uint8_t> RandomMessage(std::size_t length) {
  std::mt19937 random(static_cast<std::uint32_t>(length) + 1);
  std::vector<std::uint8_t> message(length);
  for (std::uint8_t& byte : message) {
    byte = static_cast<std::uint8_t>(random());
  }
  return message;
}

std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) {
    lengths.push_back(length);
  }
  for (const std::size_t length : {1000, 4096, 4097, 65600, 1000003}) {
    lengths.push_back(length);
  }
  return lengths;
}

using Sha256BothPaths = BothPathsTest<ChunkingCase>;

TEST_P(Sha256BothPaths, AgreeWithThePortableDigestOfTheWholeMessage) {
  const auto& [chunking, path] = GetParam();
  for (const std::size_t length : Lengths()) {
    const std::vector<std::uint8_t> message = RandomMessage(length);
    ASSERT_EQ(Hash(path, message, chunking.pieces), Hash(Path::Portable, message, {message.size() + 1}))
        << "a message of " << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(RandomMessages, Sha256BothPaths,
                         ::testing::Combine(::testing::ValuesIn(CHUNKINGS), ::testing::ValuesIn(PathsHere())),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  PathName(std::get<1>(test.param));
                         });

TEST(Sha256Engine, FastestHashesWithTheInstructionsExactlyWhereTheProcessorHasThem) {
  EXPECT_EQ(Sha256().UsesProcessorInstructions(), ProcessorHasShaInstructions());
  EXPECT_EQ(Sha256(Sha256::Engine::Fastest).UsesProcessorInstructions(), ProcessorHasShaInstructions());
  EXPECT_FALSE(Sha256(Sha256::Engine::Portable).UsesProcessorInstructions());
}

}  // namespace
}  // namespace tessavo
