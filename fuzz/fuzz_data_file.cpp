// SPDX-License-Identifier: MIT
// The data-file check and the record batcher on arbitrary bytes, both held to a plain reading of the
// same bytes: the check refuses exactly the files that cannot be sent whole, and the batcher sends
// every record once, in file order, byte for byte, in the groups the rule gives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/data_file_model.h"
#include "fuzz/fuzz_require.h"
#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/record_batcher.h"
#include "transfer/wire_format.h"

namespace tessavo::fuzz {
namespace {

std::size_t PayloadCapacityOf(std::size_t outputReportByteLength) {
  return PayloadCapacity(std::min<std::size_t>(outputReportByteLength, 0xFFFF));
}

bool ModelRefuses(const std::vector<ModelRecord>& records, const std::vector<ModelReport>& reports,
                  std::size_t outputReportByteLength) {
  if (records.empty() || records.back().endedByEof) {
    return true;
  }
  for (const ModelRecord& record : records) {
    if (!IsSoundRecord(record.bytes)) {
      return true;
    }
  }
  return FirstTooLong(reports, PayloadCapacityOf(outputReportByteLength)).has_value();
}

void CheckTheCheck(std::span<const std::uint8_t> input, const std::vector<ModelRecord>& records,
                   const std::vector<ModelReport>& reports, std::size_t outputReportByteLength) {
  DataFile file;
  file.OpenMemory(input);
  const CheckResult result = CheckData(file, outputReportByteLength);
  FUZZ_REQUIRE(result.opened);
  FUZZ_REQUIRE(result.fileLength == input.size());
  FUZZ_REQUIRE(result.Refused() == ModelRefuses(records, reports, outputReportByteLength));
  FUZZ_REQUIRE(result.problems.size() <= CheckResult::MAX_LISTED_PROBLEMS);
  FUZZ_REQUIRE(result.records == records.size());
  if (result.Refused()) {
    FUZZ_REQUIRE(result.FirstRefusal() != nullptr || records.empty());
    return;
  }
  std::uint64_t payloadBytes = 0;
  for (const ModelReport& report : reports) {
    payloadBytes += report.payloadBytes;
  }
  FUZZ_REQUIRE(result.reports == reports.size());
  FUZZ_REQUIRE(result.payloadBytes == payloadBytes);
}

// Fills reports as the transfer does and compares each payload with the records the model puts in
// it, up to the report that does not fit, which must be refused rather than sent in part.
void CheckTheBatcher(std::span<const std::uint8_t> input, const std::vector<ModelRecord>& records,
                     const std::vector<ModelReport>& reports, std::size_t outputReportByteLength) {
  const std::optional<std::size_t> tooLong = FirstTooLong(reports, PayloadCapacityOf(outputReportByteLength));
  DataFile file;
  file.OpenMemory(input);
  OutputReport report;
  report.EnsureLength(outputReportByteLength);
  const std::size_t capacityBefore = report.Capacity();
  std::size_t firstHeader = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].bytes[0] == 'Z') {
      firstHeader = i;
      break;
    }
  }
  RecordBatcher batcher;
  for (std::size_t index = 0;; ++index) {
    const FillResult fill = batcher.FillNextReport(file, report, outputReportByteLength);
    FUZZ_REQUIRE(report.Capacity() == capacityBefore);
    if (tooLong && index == *tooLong) {
      FUZZ_REQUIRE(fill == FillResult::LineTooLong);
      return;
    }
    if (index == reports.size()) {
      FUZZ_REQUIRE(fill == FillResult::EndOfFile);
      // And it stays at the end.
      FUZZ_REQUIRE(batcher.FillNextReport(file, report, outputReportByteLength) == FillResult::EndOfFile);
      return;
    }
    FUZZ_REQUIRE(fill == FillResult::ReportReady);
    const ModelReport& expected = reports[index];
    const std::string_view payload(reinterpret_cast<const char*>(report.Bytes().data()) + PAYLOAD_OFFSET,
                                   batcher.ReportPos() - PAYLOAD_OFFSET);
    FUZZ_REQUIRE(payload.size() == expected.payloadBytes);
    std::size_t at = 0;
    for (std::size_t i = expected.first; i < expected.first + expected.count; ++i) {
      FUZZ_REQUIRE(payload.substr(at, records[i].bytes.size()) == records[i].bytes);
      at += records[i].bytes.size();
    }
    // Only the report closed by the first 'Z' line is the header's: a repeat request means "next" there.
    const std::size_t end = expected.first + expected.count;
    FUZZ_REQUIRE(batcher.HeaderJustSent() == (expected.first <= firstHeader && firstHeader < end));
    FUZZ_REQUIRE(batcher.AwaitingHeader() == (end <= firstHeader));
  }
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  // An exact-size copy: a read one byte past the input is a read past this allocation.
  const auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::copy(data, data + size, copy.get());
  const std::span<const std::uint8_t> input(copy.get(), size);

  const std::string_view text(reinterpret_cast<const char*>(copy.get()), size);
  const std::vector<ModelRecord> records = ReadRecords(text);
  const std::vector<ModelReport> reports = GroupRecords(records);
  // The usual console's report, and a short one that the input's size picks (none at all up to 96
  // payload bytes), so that lines that do not fit are met in small inputs too.
  for (const std::size_t length : {tessavo::OUTPUT_REPORT_RESERVED, std::size_t{size % 100}}) {
    CheckTheCheck(input, records, reports, length);
    CheckTheBatcher(input, records, reports, length);
  }
  return 0;
}
