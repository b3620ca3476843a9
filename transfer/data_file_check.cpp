// SPDX-License-Identifier: MIT
#include "transfer/data_file_check.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "transfer/record_batcher.h"
#include "transfer/srecord.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

bool IsDataType(char type) {
  return type == '1' || type == '2' || type == '3';
}
bool IsTerminationType(char type) {
  return type == '7' || type == '8' || type == '9';
}
bool IsCountType(char type) {
  return type == '5' || type == '6';
}

// Collects what the batcher sees, record by record, while it groups the file exactly as the transfer
// will; a record that did not fit is judged by the fill's result, not here.
class CheckObserver final : public RecordObserver {
 public:
  explicit CheckObserver(CheckResult& result) : m_result(result) {}

  void StartFill() {
    m_fillBytes = 0;
    m_fillBytesBefore = 0;
    m_lastLength = 0;
  }

  void OnRecord(const RecordSeen& record) override {
    m_fillBytesBefore = m_fillBytes;
    m_fillBytes += record.length;
    m_lastLength = record.length;
    ++m_result.records;

    if (record.strayBytes > 0) {
      Add(record.lineNumber, Severity::Warning, [&] {
        const std::string count = std::to_string(record.strayBytes);
        return record.strayBytes == 1 ? Fill(UiText("{} stray byte skipped before this record"), {count})
                                      : Fill(UiText("{} stray bytes skipped before this record"), {count});
      });
    }
    if (m_result.terminationLine && !m_afterTerminationWarned) {
      m_afterTerminationWarned = true;
      Add(record.lineNumber, Severity::Warning, [&] {
        return Fill(UiText("record after the termination record of line {}"),
                    {std::to_string(*m_result.terminationLine)});
      });
    }
    if (record.endedByEof) {
      Add(record.lineNumber, Severity::Refusal, [] {
        return std::string(UiText("the file ends inside this line (no line end after the last record)"));
      });
    }

    if (record.isHeader || (!record.bytes.empty() && record.bytes.front() == 'Z')) {
      OnHeaderLine(record);
      return;
    }
    OnSRecord(record);
  }

  // Keeps at most MAX_LISTED_PROBLEMS; the reason is only built for a problem that is listed.
  template <class MakeReason>
  void Add(std::uint64_t line, Severity severity, MakeReason makeReason) {
    if (m_result.problems.size() < CheckResult::MAX_LISTED_PROBLEMS) {
      m_result.problems.push_back(CheckProblem{line, severity, makeReason()});
      m_refusalListed = m_refusalListed || severity == Severity::Refusal;
      return;
    }
    ++m_result.problemsNotListed;
    // A full list of warnings must not hide that the file is refused: the first refusal takes the place
    // of the last warning, which keeps the list in file order.
    if (severity == Severity::Refusal && !m_refusalListed) {
      m_result.problems.back() = CheckProblem{line, severity, makeReason()};
      m_refusalListed = true;
    }
  }

  std::uint64_t FillBytesBefore() const { return m_fillBytesBefore; }
  std::uint64_t DataRecords() const { return m_dataRecords; }
  std::uint64_t LastLength() const { return m_lastLength; }

 private:
  void OnHeaderLine(const RecordSeen& record) {
    ++m_result.headerLines;
    if (record.isHeader) {
      m_result.headerLine = record.lineNumber;
      return;
    }
    Add(record.lineNumber, Severity::Warning, [&] {
      return Fill(UiText("second header line (the first is line {}), sent as an ordinary record"),
                  {std::to_string(m_result.headerLine.value_or(0))});
    });
  }

  void OnSRecord(const RecordSeen& record) {
    // A record cut short did not fit, and the fill's verdict says so; its tail was never read into view.
    if (record.bytes.size() < record.length) {
      return;
    }
    // Nearly every record is a sound data record, and that is all there is to know of it.
    if (record.bytes.size() >= 2 && IsDataType(record.bytes[1]) && IsSoundSRecord(record.bytes)) {
      ++m_result.recordsByType[static_cast<std::size_t>(record.bytes[1] - '0')];
      ++m_dataRecords;
      return;
    }
    const SRecordFields fields = ParseSRecord(record.bytes);
    if (fields.type >= '0' && fields.type <= '9') {
      ++m_result.recordsByType[static_cast<std::size_t>(fields.type - '0')];
    }
    if (fields.fault != SRecordFault::None) {
      Add(record.lineNumber, Severity::Refusal, [&] { return DescribeSRecordFault(fields); });
      return;
    }
    if (IsDataType(fields.type)) {
      ++m_dataRecords;
      return;
    }
    if (IsTerminationType(fields.type) && !m_result.terminationLine) {
      m_result.terminationType = fields.type;
      m_result.terminationLine = record.lineNumber;
      return;
    }
    if (IsCountType(fields.type) && fields.address != m_dataRecords) {
      Add(record.lineNumber, Severity::Warning, [&] {
        return Fill(UiText("count record says {} data records, {} come before it"),
                    {std::to_string(fields.address), std::to_string(m_dataRecords)});
      });
    }
  }

  CheckResult& m_result;
  std::uint64_t m_fillBytes = 0;
  std::uint64_t m_fillBytesBefore = 0;
  std::uint64_t m_lastLength = 0;
  std::uint64_t m_dataRecords = 0;  // S1, S2 and S3 so far, for the count records
  bool m_refusalListed = false;
  bool m_afterTerminationWarned = false;
};

// Feeds the fingerprint from the check's own reads, for as long as the check runs.
class FingerprintOfReads final : public DataFile::ReadListener {
 public:
  explicit FingerprintOfReads(DataFile& file) : m_file(file) { m_file.SetReadListener(this); }
  ~FingerprintOfReads() { m_file.SetReadListener(nullptr); }
  FingerprintOfReads(const FingerprintOfReads&) = delete;
  FingerprintOfReads& operator=(const FingerprintOfReads&) = delete;

  void OnBytesRead(std::span<const std::uint8_t> bytes) override { m_builder.Add(bytes); }
  DataFileFingerprint Finish() { return m_builder.Finish(); }

 private:
  DataFile& m_file;
  FingerprintBuilder m_builder;
};

std::string TooLongReason(std::uint64_t lineLength, std::uint64_t bytesBefore, std::size_t payloadCapacity) {
  const std::string most = std::to_string(payloadCapacity);
  if (lineLength > payloadCapacity) {
    return Fill(UiText("line too long ({} bytes, a report holds at most {})"),
                {std::to_string(lineLength), most});
  }
  return Fill(UiText("report too long: this line makes its report {} bytes, a report holds at most {}"),
              {std::to_string(bytesBefore + lineLength), most});
}

}  // namespace

std::string CheckProblem::Text() const {
  return line == 0 ? reason : Fill(UiText("line {}: {t}"), {std::to_string(line), reason});
}

bool CheckResult::Refused() const {
  return !opened || FirstRefusal() != nullptr;
}

const CheckProblem* CheckResult::FirstRefusal() const {
  for (const CheckProblem& problem : problems) {
    if (problem.severity == Severity::Refusal) {
      return &problem;
    }
  }
  return nullptr;
}

std::uint64_t PayloadDigest(std::span<const std::uint8_t> payload) {
  // Eight bytes a step, each step a multiply: several gigabytes a second, far beyond the file's reading.
  constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t hash = K1 ^ (payload.size() * K2);
  std::size_t at = 0;
  for (; payload.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, payload.data() + at, sizeof word);
    hash = std::rotl(hash ^ (word * K2), 31) * K1;
  }
  std::uint64_t tail = 0;
  if (at < payload.size()) {
    std::memcpy(&tail, payload.data() + at, payload.size() - at);
  }
  hash = std::rotl(hash ^ (tail * K2), 31) * K1;
  hash ^= hash >> 33;
  hash *= K2;
  return hash ^ (hash >> 29);
}

CheckResult CheckData(DataFile& file, std::size_t outputReportByteLength) {
  CheckResult result;
  result.opened = file.IsOpen();
  if (!result.opened) {
    result.openError = UiText("the file is not open");
    return result;
  }
  result.fileLength = file.Length();

  // The transfer's own batcher on a report of the console's length: its groups, its report count and
  // its verdict on what does not fit are the transfer's, by construction.
  OutputReport scratch;
  scratch.EnsureLength(outputReportByteLength);
  const std::size_t payloadCapacity =
      std::min(PayloadCapacity(outputReportByteLength),
               static_cast<std::size_t>(std::numeric_limits<std::uint16_t>::max()) - PAYLOAD_OFFSET);
  RecordBatcher batcher;
  CheckObserver observer(result);
  FingerprintOfReads fingerprint(file);
  for (;;) {
    observer.StartFill();
    const FillResult fill = batcher.FillNextReport(file, scratch, outputReportByteLength, &observer);
    if (fill == FillResult::EndOfFile) {
      break;
    }
    if (fill == FillResult::LineTooLong) {
      observer.Add(batcher.LastLineNumber(), Severity::Refusal, [&] {
        return TooLongReason(observer.LastLength(), observer.FillBytesBefore(), payloadCapacity);
      });
      continue;
    }
    ++result.reports;
    const std::size_t payloadLength = batcher.ReportPos() - PAYLOAD_OFFSET;
    result.payloadBytes += payloadLength;
    result.content.reportDigests.push_back(
        PayloadDigest({scratch.Bytes().data() + PAYLOAD_OFFSET, payloadLength}));
  }
  result.lines = file.LineNumber() - (file.EndedInsideLine() ? 0 : 1);
  result.content.fileBytes = file.BytesRead();

  if (file.ReadFailed()) {
    result.openError = UiText("read error: the file could not be read to its end");
    observer.Add(0, Severity::Refusal, [&] { return result.openError; });
    return result;
  }
  if (file.Cancelled()) {
    // What the cut made of the last line is no finding of the file's.
    result.interrupted = true;
    result.problems.clear();
    result.problemsNotListed = 0;
    observer.Add(0, Severity::Refusal, [] { return std::string(UiText("the check was interrupted")); });
    return result;
  }
  result.fingerprint = fingerprint.Finish();
  // What was read must be all the file holds, and the file still the one that was opened.
  if (file.Changed() || result.content.fileBytes != result.fileLength) {
    observer.Add(0, Severity::Refusal,
                 [] { return std::string(UiText("the data file changed while it was being checked")); });
    return result;
  }
  // Only a header, an S0 or a termination record would be an update that updates nothing.
  if (observer.DataRecords() == 0 && result.FirstRefusal() == nullptr) {
    observer.Add(0, Severity::Refusal, [] { return std::string(UiText("the file holds no data record")); });
    return result;
  }
  if (result.headerLines == 0) {
    observer.Add(0, Severity::Warning,
                 [] { return std::string(UiText("no header line (a line starting with 'Z')")); });
  }
  if (!result.terminationType) {
    observer.Add(0, Severity::Warning,
                 [] { return std::string(UiText("no termination record (S7, S8 or S9)")); });
  }
  return result;
}

}  // namespace tessavo
