// SPDX-License-Identifier: MIT
#include "transfer/srecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/srecord_generator.h"

namespace tessavo {
namespace {

const std::vector<std::uint8_t> DATA = {0x01, 0x02, 0x03, 0xFE};

struct FaultCase {
  std::string name;
  std::string line;
  SRecordFault fault;
  std::string reason;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class SRecordFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SRecordFaults, AreFoundAndExplained) {
  const SRecordFields fields = ParseSRecord(GetParam().line);
  EXPECT_EQ(fields.fault, GetParam().fault);
  EXPECT_EQ(DescribeSRecordFault(fields), GetParam().reason);
  EXPECT_FALSE(IsSoundSRecord(GetParam().line));
}

// A good S3 record with its checksum replaced.
std::string WithChecksum(std::string line, std::string_view checksum) {
  return line.replace(line.size() - 2, 2, checksum);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SRecordFaults,
    ::testing::Values(
        FaultCase{"LoneS", "S", SRecordFault::NoType, "record has no type character"},
        FaultCase{"LetterType", "SX0300001C", SRecordFault::UnknownType,
                  "unknown record type ('X' after 'S')"},
        FaultCase{"ControlByteType", std::string("S\x01") + "0300001C", SRecordFault::UnknownType,
                  "unknown record type (byte 01 after 'S')"},
        FaultCase{"ReservedS4", "S40300001C", SRecordFault::ReservedType, "record type S4 is reserved"},
        FaultCase{"NotHex", "S1030G00FC", SRecordFault::NotHexDigit, "not a hex digit at column 6 ('G')"},
        FaultCase{"TrailingSpace", "S9030000FC ", SRecordFault::NotHexDigit,
                  "not a hex digit at column 11 (' ')"},
        FaultCase{"OddDigits", "S9030000F", SRecordFault::OddDigitCount, "odd number of hex digits (7)"},
        FaultCase{"NothingAfterType", "S3", SRecordFault::NoByteCount, "S3 record has no byte count"},
        FaultCase{"CountTooLarge", "S9040000FC", SRecordFault::CountMismatch,
                  "byte count 04 says 4 bytes follow, the record holds 3"},
        FaultCase{"CountTooSmallForItsLength", "S9020000FC", SRecordFault::CountMismatch,
                  "byte count 02 says 2 bytes follow, the record holds 3"},
        FaultCase{"CountLeavesNoRoomForAddress", "S30400000000", SRecordFault::CountTooSmall,
                  "byte count 04 too small for an S3 record (at least 05)"},
        FaultCase{"CountLeavesNoRoomForS2Address", "S2030000FC", SRecordFault::CountTooSmall,
                  "byte count 03 too small for an S2 record (at least 04)"},
        FaultCase{"ChecksumWrong", WithChecksum(test_support::MakeSRecord('3', 0x00080010, DATA), "FF"),
                  SRecordFault::ChecksumMismatch, "checksum mismatch (expected DA, got FF)"},
        FaultCase{"ChecksumWithoutOnesComplement", "S9030000FF", SRecordFault::ChecksumMismatch,
                  "checksum mismatch (expected FC, got FF)"}),
    [](const auto& testCase) { return testCase.param.name; });

struct TypeCase {
  char type;
  std::size_t addressBytes;
};

class SRecordTypes : public ::testing::TestWithParam<TypeCase> {};

// Each type reads its own address width: a well-formed record of the type is accepted with its
// address and data, and a count one short of the smallest record of the type is refused.
TEST_P(SRecordTypes, ReadTheirAddressWidth) {
  const auto [type, addressBytes] = GetParam();
  const std::uint32_t address = addressBytes == 2 ? 0xBEEF : addressBytes == 3 ? 0xC0FFEE : 0xDEADBEEF;
  const SRecordFields good = ParseSRecord(test_support::MakeSRecord(type, address, DATA));
  EXPECT_EQ(good.fault, SRecordFault::None);
  EXPECT_TRUE(IsSoundSRecord(test_support::MakeSRecord(type, address, DATA)));
  EXPECT_EQ(good.type, type);
  EXPECT_EQ(good.address, address);
  EXPECT_EQ(good.dataBytes, DATA.size());

  const SRecordFields smallest = ParseSRecord(test_support::MakeSRecord(type, address, {}));
  EXPECT_EQ(smallest.fault, SRecordFault::None);
  EXPECT_EQ(smallest.dataBytes, 0U);
  EXPECT_TRUE(IsSoundSRecord(test_support::MakeSRecord(type, address, {})));

  // One address byte short: the count is consistent with the line but too small for the type.
  std::string shortRecord = test_support::MakeSRecord(type, address, {});
  shortRecord.erase(4, 2);
  shortRecord.replace(2, 2, addressBytes == 2 ? "02" : addressBytes == 3 ? "03" : "04");
  EXPECT_EQ(ParseSRecord(shortRecord).fault, SRecordFault::CountTooSmall) << shortRecord;
  EXPECT_FALSE(IsSoundSRecord(shortRecord)) << shortRecord;
}

INSTANTIATE_TEST_SUITE_P(Types, SRecordTypes,
                         ::testing::Values(TypeCase{'0', 2}, TypeCase{'1', 2}, TypeCase{'2', 3},
                                           TypeCase{'3', 4}, TypeCase{'5', 2}, TypeCase{'6', 3},
                                           TypeCase{'7', 4}, TypeCase{'8', 3}, TypeCase{'9', 2}),
                         [](const auto& testCase) { return std::string("S") + testCase.param.type; });

// Records of every short length and a few long ones up to the longest a count allows, so that the
// digits fall in every place of a record's passes and of its short tail.
std::vector<std::string> RecordsOfManyLengths() {
  std::vector<std::string> records;
  std::vector<std::uint8_t> data;
  for (std::size_t length = 0; length <= 250; ++length) {
    if (length <= 40 || length == 127 || length == 250) {
      records.push_back(
          test_support::MakeSRecord('3', 0x12345678U + static_cast<std::uint32_t>(length), data));
    }
    data.push_back(static_cast<std::uint8_t>(0xF7U - length * 37U));
  }
  return records;
}

// Every byte that is not a hex digit is found wherever it stands, and none is mistaken for one: the
// bytes right beside the digit and letter ranges, both cases, control bytes and bytes above 0x7F.
TEST(SRecord, ANonHexByteIsFoundInEveryColumn) {
  const std::string notHex = std::string("/:@G`g \x00\x7F\x80\xB0\xC1\xE6\xFF", 14);
  for (const std::string& record : RecordsOfManyLengths()) {
    ASSERT_EQ(ParseSRecord(record).fault, SRecordFault::None) << record;
    ASSERT_TRUE(IsSoundSRecord(record)) << record;
    for (std::size_t column = 3; column <= record.size(); ++column) {
      for (const char bad : notHex) {
        std::string line = record;
        line[column - 1] = bad;
        // A second bad byte behind the first: the first is the one named.
        if (column < record.size()) {
          line[column] = 'x';
        }
        const SRecordFields fields = ParseSRecord(line);
        ASSERT_EQ(fields.fault, SRecordFault::NotHexDigit) << line;
        ASSERT_EQ(fields.column, column) << line;
        ASSERT_EQ(fields.badCharacter, bad) << line;
        ASSERT_FALSE(IsSoundSRecord(line)) << line;
      }
    }
  }
}

// The checksum, taken over every byte but itself, whichever digit is changed (to a
// lower-case letter where it was a zero).
TEST(SRecord, TheChecksumCountsEveryDigit) {
  for (const std::string& record : RecordsOfManyLengths()) {
    const SRecordFields good = ParseSRecord(record);
    ASSERT_EQ(good.fault, SRecordFault::None) << record;
    ASSERT_EQ(good.expected, good.got);
    // Beyond the count field (a change there is a count mismatch) and before the checksum.
    for (std::size_t at = 4; at + 2 < record.size(); ++at) {
      std::string line = record;
      const char digit = line[at];
      line[at] = digit == '0' ? 'a' : '0';
      const unsigned before = static_cast<unsigned>(std::stoul(std::string(1, digit), nullptr, 16));
      const unsigned after = static_cast<unsigned>(std::stoul(std::string(1, line[at]), nullptr, 16));
      const unsigned weight = (at - 2) % 2 == 0 ? 16 : 1;
      const auto expected = static_cast<std::uint8_t>(good.expected - (after - before) * weight);
      const SRecordFields fields = ParseSRecord(line);
      ASSERT_EQ(fields.fault, SRecordFault::ChecksumMismatch) << line;
      ASSERT_EQ(fields.expected, expected) << line;
      ASSERT_EQ(fields.got, good.got) << line;
      ASSERT_FALSE(IsSoundSRecord(line)) << line;
    }
  }
}

TEST(SRecord, LowerCaseHexIsAccepted) {
  const SRecordFields fields = ParseSRecord("S9030000fc");
  EXPECT_EQ(fields.fault, SRecordFault::None);
  EXPECT_TRUE(IsSoundSRecord("S9030000fc"));
}

}  // namespace
}  // namespace tessavo
