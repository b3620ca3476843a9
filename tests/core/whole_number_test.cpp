// SPDX-License-Identifier: MIT
// The one reader of every numeric option: a number that does not fit in 64 bits is refused like any
// other out of range, never thrown over.

#include "transfer/whole_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tessavo {
namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

struct NumberCase {
  const char* name;
  const char* text;
  std::uint64_t least;
  std::uint64_t most;
  NumberBase base;
  std::optional<std::uint64_t> expected;  // nothing: refused
};

class WholeNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberTest, TakesOnlyAPlainNumberInItsRange) {
  const NumberCase& tested = GetParam();
  EXPECT_EQ(ParseWholeNumber(tested.text, tested.least, tested.most, tested.base), tested.expected);
}

constexpr NumberBase DEC = NumberBase::Decimal;
constexpr NumberBase HEX = NumberBase::DecimalOrHex;

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumberTest,
    ::testing::Values(NumberCase{"Plain", "1500", 1, 86'400'000, DEC, 1500},
                      NumberCase{"Least", "1", 1, 10, DEC, 1}, NumberCase{"Most", "10", 1, 10, DEC, 10},
                      NumberCase{"BelowLeast", "0", 1, 10, DEC, std::nullopt},
                      NumberCase{"AboveMost", "11", 1, 10, DEC, std::nullopt},
                      NumberCase{"LargestThatFits", "18446744073709551615", 0, MAX, DEC, MAX},
                      NumberCase{"OneAboveWhatFits", "18446744073709551616", 0, MAX, DEC, std::nullopt},
                      NumberCase{"TwentyNines", "99999999999999999999", 1, 86'400'000, DEC, std::nullopt},
                      NumberCase{"ManyDigits", "123456789012345678901234567890", 0, MAX, DEC, std::nullopt},
                      NumberCase{"LeadingZeros", "0000000000000000000000042", 0, 100, DEC, 42},
                      NumberCase{"Empty", "", 0, MAX, DEC, std::nullopt},
                      NumberCase{"Negative", "-1", 0, MAX, DEC, std::nullopt},
                      NumberCase{"Plus", "+1", 0, MAX, DEC, std::nullopt},
                      NumberCase{"LeadingBlank", " 1", 0, MAX, DEC, std::nullopt},
                      NumberCase{"TrailingBlank", "1 ", 0, MAX, DEC, std::nullopt},
                      NumberCase{"Suffix", "10ms", 0, MAX, DEC, std::nullopt},
                      NumberCase{"Fraction", "1.5", 0, MAX, DEC, std::nullopt},
                      NumberCase{"HexWhereDecimal", "0x10", 0, MAX, DEC, std::nullopt},
                      NumberCase{"Hex", "0x4242", 0, 0xFFFF, HEX, 0x4242},
                      NumberCase{"HexInCapitals", "0XC003", 0, 0xFFFF, HEX, 0xC003},
                      NumberCase{"DecimalWhereHexToo", "16962", 0, 0xFFFF, HEX, 16962},
                      NumberCase{"HexAboveMost", "0x10000", 0, 0xFFFF, HEX, std::nullopt},
                      NumberCase{"HexThatDoesNotFit", "0x10000000000000000", 0, MAX, HEX, std::nullopt},
                      NumberCase{"HexPrefixAlone", "0x", 0, MAX, HEX, std::nullopt},
                      NumberCase{"HexNegative", "0x-1", 0, MAX, HEX, std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& tested) { return std::string(tested.param.name); });

TEST(WholeNumberRefusalTest, NamesTheRangeTheUnitAndWhatWasGiven) {
  EXPECT_EQ(WholeNumberRefusal(1, 86'400'000, "milliseconds", "99999999999999999999"),
            "expected a whole number of milliseconds from 1 to 86400000, got '99999999999999999999'");
  EXPECT_EQ(WholeNumberRefusal(0, 255, "", "x"), "expected a whole number from 0 to 255, got 'x'");
}

}  // namespace
}  // namespace tessavo
