// SPDX-License-Identifier: MIT
#pragma once

// Collects what the controller reports of one console's update into its record: the one builder of
// every front end (the terminal and both windows), which each feed from their window's reports. It
// starts afresh for each console, so that nothing of one console (its port, its serial number, its
// reports) is ever recorded for the next.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/update_record.h"
#include "transfer/window_port.h"

namespace tessavo {

struct CheckResult;

// Who the console is, as the front end knows it.
struct ConsoleIdentity {
  std::string model;         // its identification text; empty when it gave none
  std::string port;          // empty when the system does not tell
  std::string serialNumber;  // empty when the console has none
  std::string node;          // the device node it was found at; empty when none
};

// transfer/ keeps no clock: the front end says what time it is.
struct RecordClock {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

class UpdateRecordBuilder {
 public:
  // `fileForEveryConsole`: the file named once for all consoles (the terminal's command line), also
  // recorded for a console that ended before its file was chosen.
  explicit UpdateRecordBuilder(RecordingUpdater updater,
                               std::optional<std::string> fileForEveryConsole = std::nullopt);

  // A console identified itself: its record starts afresh.
  void Identified(const ConsoleIdentity& console);
  // The file chosen for it; nothing (the file dialog was cancelled): its transfer never began, and
  // it leaves no record.
  void FileChosen(const std::optional<std::string>& path);
  // The check's own reading of the file names it in the record: the bytes checked are those sent.
  void FileChecked(const CheckResult& result, std::chrono::steady_clock::time_point now);
  void ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes);

  // A console identified itself, its file was chosen, and its update has not ended yet.
  bool TransferBegun() const { return m_began; }

  // How the console's update ended: its record, after which the builder holds no console. One that
  // ended before it identified itself (an ERROR in answer to the wake-up) is recorded as `present`
  // says, with nothing of any console before it.
  UpdateRecord Ended(TransferOutcome outcome, std::string_view reason, const RecordClock& now,
                     const ConsoleIdentity& present);

 private:
  void Reset();
  void TakeIdentity(const ConsoleIdentity& console);

  RecordingUpdater m_updater;
  std::optional<std::string> m_fileForEveryConsole;
  UpdateRecord m_record;
  bool m_identified = false;  // m_record holds an identified console
  bool m_began = false;
  std::optional<std::chrono::steady_clock::time_point> m_started;  // when its file was checked
};

}  // namespace tessavo
