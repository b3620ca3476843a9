// SPDX-License-Identifier: MIT
#pragma once

// The record the window keeps of each console's update, the same line as `tessavo-cli --record`
// writes: in $XDG_STATE_HOME/tessavo/updates.jsonl (~/.local/state/... when it is not set), unless
// the setting "Settings" / "UpdateRecord" is false.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/append_file.h"
#include "device/hid_backend.h"
#include "transfer/update_record.h"

namespace tessavo {

inline constexpr const char* SETTINGS_RECORD_KEY = "UpdateRecord";

// Where the window writes its record, or nothing when the setting switches it off.
std::optional<std::string> WindowRecordFile();

// Collects one console's update as the controller reports it and appends its line at the end.
class WindowRecord {
 public:
  explicit WindowRecord(std::string file) : m_file(std::move(file)) {}

  // `identity`: of the console connected now, which is to get the file.
  void FileChosen(const std::string& path, const HidIdentity& identity);
  void FileChecked(std::uint64_t reportsTotal);
  void ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes);
  // Appends the line; the text of what went wrong when it could not be written.
  std::optional<std::string> TransferEnded(TransferOutcome outcome, std::string_view reason,
                                           const std::string& model);

 private:
  std::string m_file;
  UpdateRecord m_record;
  std::optional<std::chrono::steady_clock::time_point> m_started;
};

}  // namespace tessavo
