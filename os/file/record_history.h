// SPDX-License-Identifier: MIT
#pragma once

// What the record an updater writes says of each console before it is updated again: the last line
// of each serial number. The record is read once, as a stream, and from then on only what was
// appended since (by this updater or another one that writes the same file); a record that was
// replaced or cut is read again from its start.

#include <optional>
#include <string>
#include <vector>

#include "transfer/data_file_source.h"
#include "transfer/last_attempts.h"

namespace tessavo {

class RecordHistory {
 public:
  // `recordFile`: UTF-8.
  explicit RecordHistory(std::string recordFile);

  // Reads what is new in the record. What kept it from being read, in one sentence, or nothing (a
  // record not written yet is no failure). What was read before stays known either way.
  std::optional<std::string> Refresh();

  // The last line of the console with this serial number, when it says it needs the update again;
  // nothing when its last line completed, or there is none.
  std::optional<RecordedLine> UpdateNeededAgain(const std::string& serial) const;

 private:
  std::string m_file;
  LastAttempts m_attempts;
  std::optional<FileStamp> m_read;  // of the file read so far
  std::vector<char> m_buffer;
};

}  // namespace tessavo
