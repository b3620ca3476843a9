// SPDX-License-Identifier: MIT
// The reader's handling of input reports on arbitrary sequences of reports of any length (also
// shorter or longer than the console announced): what is posted, whether the reader stays armed,
// and the text joined from fragments, against a plain model of the fragment rule. Every report is an
// exact-size allocation, so a text length that reaches past the report is a read past it.
//
// Input: any number of [flags][length][length bytes]; flags bit 0 says whether a transfer is active.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz/fuzz_require.h"
#include "transfer/device_text.h"
#include "transfer/input_dispatch.h"
#include "transfer/wire_format.h"

namespace tessavo::fuzz {
namespace {

// FIRST and ONLY start afresh; the signed length byte counts, but only bytes that arrived; zero bytes
// are not stored; the text never grows past its cap.
void JoinModel(std::string& text, std::span<const std::uint8_t> report) {
  const std::uint8_t status = report[STATUS_OFFSET];
  if (status == STATUS_TEXT_FIRST || status == STATUS_TEXT_ONLY) {
    text.clear();
  }
  if (report.size() <= TEXT_LENGTH_OFFSET) {
    return;
  }
  const int announced = static_cast<std::int8_t>(report[TEXT_LENGTH_OFFSET]);
  const auto present = static_cast<int>(report.size() - TEXT_OFFSET);
  for (int i = 0; i < std::min(announced, present); ++i) {
    const std::uint8_t byte = report[TEXT_OFFSET + static_cast<std::size_t>(i)];
    if (byte != 0 && text.size() < DEVICE_TEXT_MAX) {
      text.push_back(static_cast<char>(byte));
    }
  }
}

void CheckOne(InputDispatcher& dispatcher, std::string& model, std::span<const std::uint8_t> report,
              bool transferActive) {
  const DispatchResult result = dispatcher.Dispatch(report, transferActive);
  if (report.size() <= STATUS_OFFSET) {
    FUZZ_REQUIRE(!result.post && !result.disarm);
    FUZZ_REQUIRE(dispatcher.PartialText() == model);
    return;
  }
  const std::uint8_t status = report[STATUS_OFFSET];
  if (status < STATUS_TEXT_MORE) {
    // Every other status, named or not, goes to the controller as it is, and ends the wait.
    FUZZ_REQUIRE(result.post && result.post->status == status && !result.post->text);
    FUZZ_REQUIRE(result.post->origin == ReportOrigin::Console);
    FUZZ_REQUIRE(result.disarm);
    FUZZ_REQUIRE(dispatcher.PartialText() == model);
    return;
  }
  JoinModel(model, report);
  FUZZ_REQUIRE(dispatcher.PartialText() == model);
  FUZZ_REQUIRE(model.size() <= DEVICE_TEXT_MAX);
  if ((status & 1U) == 0) {
    // More fragments follow: nothing is posted and the reader reads on.
    FUZZ_REQUIRE(!result.post && !result.disarm);
    return;
  }
  FUZZ_REQUIRE(result.post && result.post->status == status);
  FUZZ_REQUIRE(result.post->text && *result.post->text == model);
  // During a transfer the controller answers a text with nothing, so the reader must stay armed.
  FUZZ_REQUIRE(result.disarm == !transferActive);
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  tessavo::InputDispatcher dispatcher;
  std::string model;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const bool transferActive = (data[at] & 1U) != 0;
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    at += 2;
    const auto report = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::copy(data + at, data + at + length, report.get());
    at += length;
    CheckOne(dispatcher, model, std::span<const std::uint8_t>(report.get(), length), transferActive);
  }
  return 0;
}
