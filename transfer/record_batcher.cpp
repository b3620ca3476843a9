// SPDX-License-Identifier: MIT
#include "transfer/record_batcher.h"

#include <algorithm>
#include <limits>

namespace tessavo {

FillResult RecordBatcher::FillNextReport(DataFile& file, OutputReport& report,
                                         std::size_t outputReportByteLength, RecordObserver* observer) {
  // The payload ends where the console's report ends, and never past our buffer. A report too short
  // to hold any payload makes every line too long rather than the room left negative.
  const std::size_t limit = std::max(
      PAYLOAD_OFFSET, std::min({report.Capacity(), outputReportByteLength,
                                static_cast<std::size_t>(std::numeric_limits<std::uint16_t>::max())}));
  std::uint8_t* const bytes = report.Bytes().data();
  // The state lives in locals while the lines are copied: stores through a byte pointer could change
  // any member as far as the compiler knows, so members would be read again after every line.
  std::size_t pos = PAYLOAD_OFFSET;
  bool awaitingHeader = m_awaitingHeader;
  bool headerJustSent = m_headerJustSent;
  std::uint64_t lastLine = m_lastLine;
  const auto keep = [&] {
    m_reportPos = static_cast<std::uint16_t>(pos);
    m_awaitingHeader = awaitingHeader;
    m_headerJustSent = headerJustSent;
    m_lastLine = lastLine;
  };
  bool more = true;
  int type3Count = 0;

  while (more) {
    std::size_t strayBytes = 0;
    const int start = file.SkipToRecordStart(strayBytes);
    if (start < 0) {
      keep();
      // Lines already placed go out as a report of their own; the next fill then ends the transfer.
      return pos > PAYLOAD_OFFSET ? FillResult::ReportReady : FillResult::EndOfFile;
    }
    lastLine = file.LineNumber();

    bool isHeader = false;
    if (awaitingHeader && start == 'Z') {
      awaitingHeader = false;
      headerJustSent = true;
      more = false;
      isHeader = true;
    } else if (!awaitingHeader) {
      headerJustSent = false;
    }

    const std::size_t recordPos = pos;
    const bool roomForStart = recordPos < limit;
    if (roomForStart) {
      bytes[pos++] = static_cast<std::uint8_t>(start);
    }
    const DataFile::LineCopy rest = file.CopyRestOfLine({bytes + pos, limit - pos});
    // A line that ends right after its start byte has no type character, and ends the report.
    if (rest.copied == 0 || bytes[pos] != '3' || type3Count == MAX_DATA_RECORDS_PER_REPORT - 1) {
      more = false;
    } else {
      ++type3Count;
    }
    pos += rest.copied;

    if (observer != nullptr) {
      keep();
      observer->OnRecord(RecordSeen{
          .lineNumber = lastLine,
          .bytes = std::string_view(reinterpret_cast<const char*>(bytes + recordPos), pos - recordPos),
          .length = 1 + rest.length,
          .endedByEof = rest.endedByEof,
          .strayBytes = strayBytes,
          .isHeader = isHeader,
      });
    }
    if (!roomForStart || rest.copied < rest.length) {
      keep();
      return FillResult::LineTooLong;
    }
    if (rest.endedByEof) {
      break;
    }
  }
  keep();
  return FillResult::ReportReady;
}

}  // namespace tessavo
