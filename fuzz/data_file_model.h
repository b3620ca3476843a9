// SPDX-License-Identifier: MIT
#pragma once

// A plain reading of a data file, written apart from the batcher and the check so that the fuzz target
// can hold them to it: where the records are, how they group into reports, and which S-records a
// console would take. Simple rather than fast.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessavo::fuzz {

struct ModelRecord {
  std::string_view bytes;   // from its 'S' or 'Z' up to its line end, which is not included
  bool endedByEof = false;  // no CR or LF after it
};

// A record starts at the next 'S' or 'Z', whatever comes before it, and ends at the next CR or LF; a
// CR LF pair is one line end.
inline std::vector<ModelRecord> ReadRecords(std::string_view bytes) {
  std::vector<ModelRecord> records;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = bytes.find_first_of("SZ", at);
    if (start == std::string_view::npos) {
      return records;
    }
    const std::size_t end = bytes.find_first_of("\r\n", start + 1);
    if (end == std::string_view::npos) {
      records.push_back({bytes.substr(start), true});
      return records;
    }
    records.push_back({bytes.substr(start, end - start), false});
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') {
      ++at;
    }
  }
}

// One report: records [first, first + count) of the file.
struct ModelReport {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t payloadBytes = 0;
};

// A report ends after the header line (the first 'Z' line), after a line whose second byte is not
// '3' (or that has none), after the 32nd line of type '3', or at the end of the file.
inline std::vector<ModelReport> GroupRecords(const std::vector<ModelRecord>& records) {
  std::vector<ModelReport> reports;
  bool awaitingHeader = true;
  ModelReport current;
  int type3 = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view line = records[i].bytes;
    if (current.count == 0) {
      current.first = i;
    }
    ++current.count;
    current.payloadBytes += line.size();
    bool ends = false;
    if (awaitingHeader && line[0] == 'Z') {
      awaitingHeader = false;
      ends = true;
    } else if (line.size() < 2 || line[1] != '3') {
      ends = true;
    } else {
      ends = ++type3 == 32;
    }
    if (ends || records[i].endedByEof) {
      reports.push_back(current);
      current = {};
      type3 = 0;
    }
  }
  if (current.count > 0) {
    reports.push_back(current);
  }
  return reports;
}

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// An 'S' line the console takes: a known type, hex pairs, a count that matches, room for the type's
// address and the checksum, and the checksum right. 'Z' lines are not S-records and always pass.
inline bool IsSoundRecord(std::string_view line) {
  if (line[0] == 'Z') {
    return true;
  }
  if (line.size() < 4 || line.size() % 2 != 0) {
    return false;
  }
  static constexpr int ADDRESS_BYTES[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
  const char type = line[1];
  if (type < '0' || type > '9' || ADDRESS_BYTES[type - '0'] < 0) {
    return false;
  }
  std::vector<unsigned> values;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int high = HexDigit(line[i]);
    const int low = HexDigit(line[i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    values.push_back(static_cast<unsigned>(high * 16 + low));
  }
  if (values[0] != values.size() - 1 || values[0] < static_cast<unsigned>(ADDRESS_BYTES[type - '0']) + 1) {
    return false;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    sum += values[i];
  }
  return ((~sum) & 0xFFU) == values.back();
}

// The first report that does not fit in `payloadCapacity` bytes, if any.
inline std::optional<std::size_t> FirstTooLong(const std::vector<ModelReport>& reports,
                                               std::size_t payloadCapacity) {
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].payloadBytes > payloadCapacity) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace tessavo::fuzz
