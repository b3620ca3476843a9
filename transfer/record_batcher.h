// SPDX-License-Identifier: MIT
#pragma once

// Groups the lines of a data file into output reports. A report ends after the first line that is
// (a) the header line ('Z', the first of a transfer), (b) a line whose type character is not '3', or
// (c) the 32nd line of type '3' in this report. Each line's bytes up to its line end are copied into
// the payload back to back, with no separator; bytes between records are skipped.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/data_file.h"
#include "transfer/wire_format.h"

namespace tessavo {

inline constexpr int MAX_DATA_RECORDS_PER_REPORT = 32;

enum class FillResult : std::uint8_t {
  ReportReady,  // payload in bytes 3 .. ReportPos()-1 of the report
  EndOfFile,    // no further line: the transfer is complete
  LineTooLong,  // a line does not fit in what is left of the report; nothing may be sent
};

// What the batcher saw of one record, for the check that runs the same grouping ahead of a transfer.
struct RecordSeen {
  std::uint64_t lineNumber = 0;
  std::string_view bytes;      // the record as placed in the report (cut short when it did not fit)
  std::size_t length = 0;      // the record's whole length
  bool endedByEof = false;     // the file ended inside the line
  std::size_t strayBytes = 0;  // bytes skipped before it that are not line ends
  bool isHeader = false;       // the header line that closes its own report
};

class RecordObserver {
 public:
  virtual ~RecordObserver() = default;
  virtual void OnRecord(const RecordSeen& record) = 0;
};

class RecordBatcher {
 public:
  // Fills the payload of `report` from the file's current position. Bytes 0 to 2 are left alone (the
  // caller writes the length, the device layer the report ID). `outputReportByteLength` is the
  // console's report length, which bounds the payload; nothing is ever written past the buffer.
  // Lines already placed when the file ends are a report of their own: no line is ever dropped.
  FillResult FillNextReport(DataFile& file, OutputReport& report, std::size_t outputReportByteLength,
                            RecordObserver* observer = nullptr);

  // Set true by ResetCycle, at completion and at abort: the next 'Z' line is the header.
  void SetAwaitingHeader() { m_awaitingHeader = true; }
  bool AwaitingHeader() const { return m_awaitingHeader; }
  // The last report filled was closed by the header line (a repeat request then means "next").
  bool HeaderJustSent() const { return m_headerJustSent; }
  // Next write offset: after a fill, ReportPos() - 3 is the payload length.
  std::uint16_t ReportPos() const { return m_reportPos; }
  // The line of the record that ended the last fill (the one that did not fit, after LineTooLong).
  std::uint64_t LastLineNumber() const { return m_lastLine; }

 private:
  std::uint16_t m_reportPos = PAYLOAD_OFFSET;
  bool m_awaitingHeader = true;
  bool m_headerJustSent = false;
  std::uint64_t m_lastLine = 0;
};

}  // namespace tessavo
