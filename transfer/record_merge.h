// SPDX-License-Identifier: MIT
#pragma once

// The lines of several update records (from several machines, copies among them) as one stream in
// time order, each line once. Memory is bounded by the number of records, not of lines: each record
// is read as a stream, through a small window that puts lines a little out of order back in order
// (updaters that append to one file at once finish in one order and write in another).
//
// The order: a line's time, then a digest of its bytes. Lines of the same moment thus come in the
// same order whatever record, and in whatever order the records, they are read from, and the same line
// read twice (a copied file, a file named twice) comes twice in a row, which is how it is recognised:
// by its bytes, against the line just before it. A line further out of order than the window (a clock
// set back) comes late, out of order, and is recognised among the other late lines by its time and
// digest; a copy of it that stands in order elsewhere is not recognised.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "transfer/record_time.h"
#include "transfer/update_record_reading.h"

namespace tessavo {

struct LineOrder {
  std::optional<RecordTime> time;  // nothing (no readable time): before every line that has one
  std::uint64_t digest = 0;        // of the line's bytes

  friend auto operator<=>(const LineOrder&, const LineOrder&) = default;
};

// One record, line by line.
class RecordLineSource {
 public:
  enum class Result : std::uint8_t { Line, End, Failed };

  virtual ~RecordLineSource() = default;
  // The next line into `line`, without its line end; `ended` is false when the record ends in the
  // middle of it. Failed: the record could not be read further (nothing more is asked of it).
  virtual Result NextLine(std::string& line, bool& ended) = 0;
};

struct MergedLine {
  LineOrder order;
  RecordedLine line;
  std::size_t source = 0;        // the index of its record
  std::uint64_t lineNumber = 0;  // from 1
};

struct SkippedLine {
  std::size_t source = 0;
  std::uint64_t lineNumber = 0;
  bool torn = false;  // the record's last line, without its line end: its writer stopped in it
};

// What was read of one record.
struct SourceTally {
  std::uint64_t recordLines = 0;  // read as record lines (copies among them)
  std::uint64_t otherLines = 0;   // not blank, and not record lines
  bool failed = false;
};

class RecordMerge {
 public:
  // How many lines of each record are held to be put in order.
  static constexpr std::size_t WINDOW = 64;

  explicit RecordMerge(std::vector<std::unique_ptr<RecordLineSource>> sources);
  ~RecordMerge();
  RecordMerge(const RecordMerge&) = delete;
  RecordMerge& operator=(const RecordMerge&) = delete;

  // The next line in order that was not given before; nothing after the last.
  std::optional<MergedLine> Next();

  // The lines skipped so far, in the order they were met.
  const std::vector<SkippedLine>& Skipped() const { return m_skipped; }
  const SourceTally& Tally(std::size_t source) const;
  std::uint64_t Copies() const { return m_copies; }

 private:
  struct Stream;

  void Fill(std::size_t source);
  void PushHead(std::size_t source);

  std::vector<std::unique_ptr<Stream>> m_streams;
  // The records' first lines, smallest first: (order, record).
  std::vector<std::pair<LineOrder, std::size_t>> m_heads;
  std::vector<SkippedLine> m_skipped;
  std::optional<LineOrder> m_lastOrder;
  std::string m_lastText;
  std::set<LineOrder> m_lateSeen;  // the lines that came out of order: few
  std::uint64_t m_copies = 0;
};

}  // namespace tessavo
