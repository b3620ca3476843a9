// SPDX-License-Identifier: MIT
// The HID report descriptor parser on arbitrary descriptors (hidraw hands the updater whatever the
// device declares): no read past the descriptor, no unbounded growth, and, when it is accepted, the
// report lengths a plain walk over the items gives, also when the whole is wrapped in one more
// collection and push/pop pair (which changes no report).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/hidraw/report_descriptor.h"
#include "fuzz/fuzz_require.h"

namespace tessavo::fuzz {
namespace {

// Short items only: prefix bits 0-1 give 0, 1, 2 or 4 data bytes, bits 2-3 the type, bits 4-7 the
// tag. Report size, count and ID are global (Push and Pop save and restore them); Input and Output
// add size x count bits to the report of the current ID; a report is its bytes plus the ID byte.
std::optional<ReportLayout> WalkItems(std::span<const std::uint8_t> bytes) {
  struct Globals {
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint8_t id = 0;
  } globals;
  std::vector<Globals> pushed;
  std::array<std::uint64_t, 256> input{};
  std::array<std::uint64_t, 256> output{};
  constexpr std::uint64_t MOST_BITS = 65534 * 8;
  int depth = 0;
  bool numbered = false;
  std::size_t at = 0;
  if (bytes.empty()) {
    return std::nullopt;
  }
  while (at < bytes.size()) {
    const std::uint8_t prefix = bytes[at];
    const std::size_t size = (prefix & 3U) == 3U ? 4 : prefix & 3U;
    if (prefix == 0xFE || at + 1 + size > bytes.size()) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value |= std::uint32_t{bytes[at + 1 + i]} << (8 * i);
    }
    at += 1 + size;
    const unsigned type = (prefix >> 2U) & 3U;
    const unsigned tag = prefix >> 4U;
    if (type == 3) {
      return std::nullopt;
    }
    if (type == 0 && (tag == 8 || tag == 9)) {
      std::uint64_t& total = (tag == 8 ? input : output)[globals.id];
      total += globals.size * globals.count;
      if (total > MOST_BITS) {
        return std::nullopt;
      }
    } else if (type == 0 && tag == 0xA) {
      ++depth;
    } else if (type == 0 && tag == 0xC) {
      if (--depth < 0) {
        return std::nullopt;
      }
    } else if (type == 1 && tag == 7) {
      globals.size = value;
    } else if (type == 1 && tag == 9) {
      globals.count = value;
    } else if (type == 1 && tag == 8) {
      if (value == 0 || value > 255) {
        return std::nullopt;
      }
      globals.id = static_cast<std::uint8_t>(value);
      numbered = true;
    } else if (type == 1 && tag == 0xA) {
      if (pushed.size() == 16) {
        return std::nullopt;
      }
      pushed.push_back(globals);
    } else if (type == 1 && tag == 0xB) {
      if (pushed.empty()) {
        return std::nullopt;
      }
      globals = pushed.back();
      pushed.pop_back();
    }
  }
  if (depth != 0) {
    return std::nullopt;
  }
  const auto length = [](const std::array<std::uint64_t, 256>& bits) {
    const std::uint64_t most = *std::ranges::max_element(bits);
    return static_cast<std::uint16_t>(most == 0 ? 0 : (most + 7) / 8 + 1);
  };
  return ReportLayout{length(input), length(output), numbered};
}

bool SameLayout(const ReportLayout& a, const ReportLayout& b) {
  return a.inputReportByteLength == b.inputReportByteLength &&
         a.outputReportByteLength == b.outputReportByteLength && a.numberedReports == b.numberedReports;
}

DescriptorParse ParseExact(std::span<const std::uint8_t> bytes) {
  const auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
  std::ranges::copy(bytes, copy.get());
  return ParseReportDescriptor(std::span<const std::uint8_t>(copy.get(), bytes.size()));
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  const std::span<const std::uint8_t> descriptor(data, size);
  const tessavo::DescriptorParse parse = ParseExact(descriptor);
  const std::optional<tessavo::ReportLayout> walked = WalkItems(descriptor);
  FUZZ_REQUIRE(parse.Ok() == walked.has_value());
  FUZZ_REQUIRE(!tessavo::DescribeDescriptorError(parse.error).empty());
  if (!parse.Ok()) {
    FUZZ_REQUIRE(SameLayout(parse.layout, tessavo::ReportLayout{}));
    return 0;
  }
  FUZZ_REQUIRE(SameLayout(parse.layout, *walked));
  // A report is never one byte: with data it is at least the ID byte and one data byte.
  FUZZ_REQUIRE(parse.layout.inputReportByteLength != 1 && parse.layout.outputReportByteLength != 1);

  // Push, Collection (Application) ... End Collection, Pop.
  std::vector<std::uint8_t> wrapped = {0xA4, 0xA1, 0x01};
  wrapped.insert(wrapped.end(), descriptor.begin(), descriptor.end());
  wrapped.insert(wrapped.end(), {0xC0, 0xB4});
  const tessavo::DescriptorParse again = ParseExact(wrapped);
  // One level more of pushing may only cross the depth limit.
  if (again.error == tessavo::DescriptorError::UnbalancedPushPop) {
    return 0;
  }
  FUZZ_REQUIRE(again.Ok() && SameLayout(again.layout, parse.layout));
  return 0;
}
