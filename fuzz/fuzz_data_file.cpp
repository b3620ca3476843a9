// SPDX-License-Identifier: MIT
// The data-file check and the record batcher on arbitrary bytes, both held to a plain reading of the
// same bytes: the check refuses exactly the files that cannot be sent whole, and the batcher sends
// every record once, in file order, byte for byte, in the groups the rule gives. And a whole transfer
// of the bytes by the controller, the file changed (cut, a byte altered, grown) after its check and
// in a way its size and time do not show: what goes out is always what the check saw.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/data_file_model.h"
#include "fuzz/fuzz_require.h"
#include "tests/doubles/fake_data_file.h"
#include "tests/doubles/fake_ports.h"
#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/record_batcher.h"
#include "transfer/sha256.h"
#include "transfer/shared_flags.h"
#include "transfer/update_controller.h"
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
  bool anyDataRecord = false;
  for (const ModelRecord& record : records) {
    if (!IsSoundRecord(record.bytes)) {
      return true;
    }
    anyDataRecord = anyDataRecord || (record.bytes.size() >= 2 && record.bytes[0] == 'S' &&
                                      record.bytes[1] >= '1' && record.bytes[1] <= '3');
  }
  // A file of nothing but a header, S0 or termination records updates nothing.
  return !anyDataRecord || FirstTooLong(reports, PayloadCapacityOf(outputReportByteLength)).has_value();
}

// The record's header line, by another way: the file cut at every CR and LF, the first piece that
// begins with 'Z', at most 4096 bytes of it.
std::optional<std::string> ModelHeaderLine(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    if (end > at && text[at] == 'Z') {
      return std::string(text.substr(at, std::min<std::size_t>(end - at, 4096)));
    }
    at = end + 1;
  }
  return std::nullopt;
}

// What the record names: the bytes the check read, all of them.
void CheckTheFingerprint(std::span<const std::uint8_t> input, const CheckResult& result) {
  FUZZ_REQUIRE(result.fingerprint.has_value());
  FUZZ_REQUIRE(result.fingerprint->size == input.size());
  Sha256 hash;
  hash.Add(input);
  FUZZ_REQUIRE(result.fingerprint->sha256 == Sha256::Hex(hash.Finish()));
  FUZZ_REQUIRE(result.fingerprint->headerLine == ModelHeaderLine(input));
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
  CheckTheFingerprint(input, result);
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

// The payloads the batcher makes of the bytes, one per report.
std::vector<std::string> CheckedPayloads(std::span<const std::uint8_t> input,
                                         std::size_t outputReportByteLength) {
  DataFile file;
  file.OpenMemory(input);
  OutputReport report;
  report.EnsureLength(outputReportByteLength);
  RecordBatcher batcher;
  std::vector<std::string> payloads;
  while (batcher.FillNextReport(file, report, outputReportByteLength) == FillResult::ReportReady) {
    payloads.emplace_back(reinterpret_cast<const char*>(report.Bytes().data()) + PAYLOAD_OFFSET,
                          batcher.ReportPos() - PAYLOAD_OFFSET);
  }
  return payloads;
}

// The last three bytes say how the file changes, after which data report, and how much is read at once.
void CheckAChangingFile(std::span<const std::uint8_t> input) {
  if (input.size() < 3) {
    return;
  }
  const std::uint8_t how = input[input.size() - 3];
  const std::size_t at = ((input[input.size() - 2] << 8) | input[input.size() - 1]) % (input.size() + 1);
  const std::size_t afterReport = (how >> 2) % 4;
  const std::string original(reinterpret_cast<const char*>(input.data()), input.size());
  std::string changed = original;
  switch (how % 3) {
    case 0:
      changed.resize(at);
      break;
    case 1:
      if (at < changed.size()) {
        changed[at] = static_cast<char>(changed[at] ^ (1 + (how >> 4)));
      }
      break;
    default:
      changed += original.substr(0, at);
      break;
  }

  ResetSharedFlags();
  tessavo::testing::FakeDevice device;
  tessavo::testing::FakeWindow window;
  tessavo::testing::FakeFileSystem files;
  files.readSize = 1 + how % 61;
  const std::shared_ptr<tessavo::testing::FakeFile> file = files.Add("/fw.dat", original);
  file->frozenStamp = file->Stamp();
  window.fileToChoose = "/fw.dat";
  UpdateController controller(device, window);
  controller.SetDataFileOpener(files.Opener());

  tessavo::testing::ReaderPump reader;
  std::vector<std::string> sent;
  int writes = 0;
  device.onWrite = [&](const tessavo::testing::Bytes& report) {
    if (++writes == 1) {
      reader.answers.push_back({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
      return;
    }
    if (writes > 2) {
      sent.emplace_back(report.begin() + PAYLOAD_OFFSET,
                        report.begin() + PAYLOAD_OFFSET + LoadU16Le(&report[LENGTH_OFFSET]));
    }
    if (writes == 2 + static_cast<int>(afterReport)) {
      file->bytes = changed;
    }
    reader.answers.push_back({.status = STATUS_ACK});
  };
  controller.ResetCycle();
  controller.OnTimer();
  device.present = true;
  controller.OnTimer();
  reader.Run(controller, window);

  DataFile check;
  check.OpenMemory(input);
  if (CheckData(check, OUTPUT_REPORT_RESERVED).Refused()) {
    FUZZ_REQUIRE(sent.empty());
    return;
  }
  const std::vector<std::string> checked = CheckedPayloads(input, OUTPUT_REPORT_RESERVED);
  FUZZ_REQUIRE(sent.size() <= checked.size());
  FUZZ_REQUIRE(std::equal(sent.begin(), sent.end(), checked.begin()));
  FUZZ_REQUIRE(!window.outcomes.empty());
  const TransferOutcome outcome = window.outcomes.back().first;
  FUZZ_REQUIRE(outcome == TransferOutcome::Completed || outcome == TransferOutcome::FileChanged);
  // Completed only with every checked report sent; a file grown may still have sent them all first.
  FUZZ_REQUIRE(outcome != TransferOutcome::Completed || sent.size() == checked.size());
  // A change to bytes already read for the reports sent is not seen, and need not be: what went out
  // is what was checked. An unchanged file always completes.
  FUZZ_REQUIRE(changed != original || outcome == TransferOutcome::Completed);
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
  CheckAChangingFile(input);
  return 0;
}
