// SPDX-License-Identifier: MIT
#pragma once

// A line of the update record read back, whatever updater wrote it: lines of older updaters lack
// some fields, lines of newer ones carry fields this one does not know. Each field is read on its
// own, so one field that is missing or of another type costs only that field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo {

struct RecordedLine {
  std::string time;  // as written: "2026-12-18T20:05:09.042Z"
  std::string machine;
  std::string program;  // "tessavo-cli" or "tessavo-updater"
  std::string updaterVersion;
  std::string serial;
  std::string port;
  std::string model;
  std::string node;  // the device node: /dev/hidraw3, a Windows device path
  std::string file;
  std::optional<std::uint64_t> fileSize;
  std::string fileSha256;
  std::string headerLine;
  std::string outcome;  // the outcome's word: "completed", "console_gone", ...
  std::string reason;
  std::optional<std::uint64_t> reportsSent;
  std::optional<std::uint64_t> reportsTotal;
  std::optional<std::uint64_t> bytes;
  std::optional<double> seconds;
};

// The line's fields; a text that is absent, null or not a text is empty, a number likewise nullopt.
// A text whose exact bytes stand beside it (under its name with "_hex" added) is read as those bytes.
// Nothing when the line is not one JSON object (a line torn by a power cut, a line of another file).
std::optional<RecordedLine> ReadUpdateRecordLine(std::string_view line);

}  // namespace tessavo
