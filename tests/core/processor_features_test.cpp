// SPDX-License-Identifier: MIT
// The processor's own answer about its SHA instructions, against what the system read from it.

#include "transfer/processor_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tessavo {
namespace {

#if defined(__linux__) && TESSAVO_X86
// Linux lists the processor's features as words on the "flags" line of /proc/cpuinfo.
bool SystemListsFeature(const std::string& feature) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (!line.starts_with("flags")) {
      continue;
    }
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) {
      if (word == feature) {
        return true;
      }
    }
    return false;
  }
  ADD_FAILURE() << "/proc/cpuinfo has no flags line";
  return false;
}

TEST(ProcessorFeatures, ShaInstructionsAreSeenExactlyWhenTheSystemListsThem) {
  const bool listed =
      SystemListsFeature("sha_ni") && SystemListsFeature("ssse3") && SystemListsFeature("sse4_1");
  EXPECT_EQ(ProcessorHasShaInstructions(), listed);
}
#endif

#if !TESSAVO_X86
TEST(ProcessorFeatures, NoShaInstructionsOutsideX86) {
  EXPECT_FALSE(ProcessorHasShaInstructions());
}
#endif

}  // namespace
}  // namespace tessavo
