// SPDX-License-Identifier: MIT
// The report descriptor the simulated console presents as a kernel HID device must read back, with
// the parser the hidraw backend uses, as the report lengths the console was given: a miscounted
// item would give the updater wrong capabilities against a real kernel.

#include "sim/uhid_device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "device/hidraw/report_descriptor.h"
#include "sim/hid_report_descriptor.h"

namespace tessavo::sim {
namespace {

struct Lengths {
  std::uint16_t input;
  std::uint16_t output;
};

std::string Name(const testing::TestParamInfo<Lengths>& info) {
  return "In" + std::to_string(info.param.input) + "Out" + std::to_string(info.param.output);
}

class UhidDescriptorTest : public testing::TestWithParam<Lengths> {};

TEST_P(UhidDescriptorTest, ReadsBackAsTheConsolesReportLengths) {
  SimOptions options;
  options.inputReportByteLength = GetParam().input;
  options.outputReportByteLength = GetParam().output;

  const DescriptorParse parse = ParseReportDescriptor(ConsoleReportDescriptor(options));

  ASSERT_TRUE(parse.Ok()) << DescribeDescriptorError(parse.error);
  EXPECT_EQ(parse.layout.inputReportByteLength, GetParam().input);
  EXPECT_EQ(parse.layout.outputReportByteLength, GetParam().output);
  EXPECT_FALSE(parse.layout.numberedReports);
}

// The console's own lengths; the smallest; counts on either side of the one-byte item; the largest
// report uhid carries.
INSTANTIATE_TEST_SUITE_P(Lengths, UhidDescriptorTest,
                         testing::Values(Lengths{11, 2244}, Lengths{4, 3}, Lengths{256, 256},
                                         Lengths{257, 257}, Lengths{4097, 4096}),
                         Name);

TEST(UhidDeviceTest, RefusesReportsLongerThanUhidCarries) {
  SimOptions options;
  options.outputReportByteLength = 4097;
  EXPECT_THROW(UhidDevice{options}, std::invalid_argument);
  options.outputReportByteLength = 2244;
  options.inputReportByteLength = 4098;
  EXPECT_THROW(UhidDevice{options}, std::invalid_argument);
}

}  // namespace
}  // namespace tessavo::sim
