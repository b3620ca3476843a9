// SPDX-License-Identifier: MIT
#pragma once

// The last line of each console in an update record, by its serial number: what the updater asks
// before it updates a console again. The record is taken as a stream of bytes in pieces of any size,
// so that a record of a million lines is read once, as it comes, and never held whole: what is kept
// grows with the number of consoles, not of lines. Reading can go on later where it stopped, with
// what other updaters appended meanwhile.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "transfer/language.h"
#include "transfer/update_record_reading.h"

namespace tessavo {

class LastAttempts {
 public:
  // The next bytes of the record.
  void Add(std::string_view bytes);
  // Bytes of whole lines taken so far: where reading goes on. A last line without its line end is
  // not among them, as its updater may be writing it right now; it is read again next time.
  std::uint64_t Taken() const { return m_taken; }
  // Before reading on from Taken(): the line begun and not ended is forgotten.
  void DropUnendedLine();
  // Before reading the record from its start again (it was replaced or cut).
  void Clear();

  // The last line of the console with this serial number; nothing when the record has none.
  std::optional<RecordedLine> Of(const std::string& serial) const;
  // Lines that could not be read (torn by a power cut, or not a record line), passed over.
  std::uint64_t Unreadable() const { return m_unreadable; }

 private:
  void TakeLine(std::string_view line);

  // Each console's last line as written: read field by field only when it is asked for, so that a
  // million lines cost a search for their serial number each, not a parse.
  std::unordered_map<std::string, std::string> m_last;
  std::string m_line;             // the line begun and not ended yet
  std::uint64_t m_lineBytes = 0;  // its length so far, also when it is not kept
  bool m_lineTooLong = false;     // it is longer than any record line: passed over, not kept
  std::uint64_t m_taken = 0;
  std::uint64_t m_unreadable = 0;
};

// Whether the line says the console still needs the update (its last attempt did not complete), and
// if so, what the technician is told before it is updated again: which file, when and how far it got.
bool NeedsUpdateAgain(const RecordedLine& last);
std::string UpdateAgainText(const RecordedLine& last, Language language = Language::English);

}  // namespace tessavo
