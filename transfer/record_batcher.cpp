#include "transfer/record_batcher.h"

#include <algorithm>
#include <limits>

namespace tessavo {

FillResult RecordBatcher::FillNextReport(DataFile& file, OutputReport& report, std::size_t outputReportByteLength,
                                         RecordObserver* observer) {
  // The payload ends where the console's report ends, and never past our buffer.
  const std::size_t limit = std::min({report.Capacity(), outputReportByteLength,
                                      static_cast<std::size_t>(std::numeric_limits<std::uint16_t>::max())});
  const std::span<std::uint8_t> bytes = report.Bytes();
  m_reportPos = PAYLOAD_OFFSET;
  bool more = true;
  int type3Count = 0;

  while (more) {
    std::size_t strayBytes = 0;
    const int start = file.SkipToRecordStart(strayBytes);
    if (start < 0) {
      // Lines already placed go out as a report of their own; the next fill then ends the transfer.
      return m_reportPos > PAYLOAD_OFFSET ? FillResult::ReportReady : FillResult::EndOfFile;
    }
    m_lastLine = file.LineNumber();

    bool isHeader = false;
    if (m_awaitingHeader && start == 'Z') {
      m_awaitingHeader = false;
      m_headerJustSent = true;
      more = false;
      isHeader = true;
    } else if (!m_awaitingHeader) {
      m_headerJustSent = false;
    }

    const std::size_t recordPos = m_reportPos;
    const bool roomForStart = recordPos < limit;
    if (roomForStart) {
      bytes[m_reportPos++] = static_cast<std::uint8_t>(start);
    }
    const DataFile::LineCopy rest = file.CopyRestOfLine(bytes.subspan(m_reportPos, limit - m_reportPos));
    // A line that ends right after its start byte has no type character, and ends the report.
    if (rest.copied == 0 || bytes[m_reportPos] != '3' || type3Count == MAX_DATA_RECORDS_PER_REPORT - 1) {
      more = false;
    } else {
      ++type3Count;
    }
    m_reportPos = static_cast<std::uint16_t>(m_reportPos + rest.copied);

    if (observer != nullptr) {
      observer->OnRecord(RecordSeen{
          .lineNumber = m_lastLine,
          .bytes = std::string_view(reinterpret_cast<const char*>(bytes.data() + recordPos), m_reportPos - recordPos),
          .length = 1 + rest.length,
          .endedByEof = rest.endedByEof,
          .strayBytes = strayBytes,
          .isHeader = isHeader,
      });
    }
    if (!roomForStart || rest.copied < rest.length) {
      return FillResult::LineTooLong;
    }
    if (rest.endedByEof) {
      return FillResult::ReportReady;
    }
  }
  return FillResult::ReportReady;
}

}  // namespace tessavo
