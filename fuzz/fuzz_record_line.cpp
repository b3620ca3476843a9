// SPDX-License-Identifier: MIT
// The update record's reader against a whole JSON library: whatever the bytes, both call them a record
// line or both do not, and for a line both read every field is the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_require.h"
#include "tests/support/record_line_by_json_library.h"
#include "transfer/update_record_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy: a read one byte past the line is a read past this allocation.
  const auto copy = std::make_unique_for_overwrite<char[]>(size);
  std::copy(data, data + size, copy.get());
  const std::string_view line(copy.get(), size);

  const std::optional<tessavo::RecordedLine> read = tessavo::ReadUpdateRecordLine(line);
  const std::optional<tessavo::RecordedLine> model = tessavo::testing::RecordLineByJsonLibrary(line);
  FUZZ_REQUIRE(read.has_value() == model.has_value());
  FUZZ_REQUIRE(!read || *read == *model);
  return 0;
}
