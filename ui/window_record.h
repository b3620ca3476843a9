// SPDX-License-Identifier: MIT
#pragma once

// The record a window keeps of each console's update, the same line as `tessavo-cli --record`
// writes, appended to the file the window keeps (its folder made first). Both windows feed it from
// their reports of the transfer; it starts afresh for each console.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_access.h"
#include "os/file/record_history.h"
#include "transfer/update_record_builder.h"

namespace tessavo {

inline constexpr const char* SETTINGS_RECORD_KEY = "UpdateRecord";
// The program that writes the windows' lines, in the record's "program".
inline constexpr const char* WINDOW_PROGRAM = "tessavo-updater";

class WindowRecord {
 public:
  // `file`: UTF-8. What could not be written goes to the device's diagnostic log.
  WindowRecord(std::string file, DeviceAccess& device);

  // The console connected now identified itself as `model`.
  void Identified(const std::string& model);
  void FileChosen(const std::optional<std::string>& path);
  void FileChecked(const CheckResult& result);
  void ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes);
  // Appends the console's line.
  void TransferEnded(TransferOutcome outcome, std::string_view reason);

  // What the record says of the console just identified when its last update there did not
  // complete: the line for the log, and the file to offer in the file dialog, when it is still there
  // with the digest the record names. Nothing when the console has no serial number or did complete.
  struct UpdateAgain {
    RecordedLine last;  // for UpdateController::AddUpdateNeededAgain
    std::optional<std::string> file;
  };
  std::optional<UpdateAgain> UpdateNeededAgain();

 private:
  std::string m_file;
  DeviceAccess& m_device;
  UpdateRecordBuilder m_builder;
  RecordHistory m_history;
};

// Appends the record's line to `file` (UTF-8), making its folder when it is not there; the text of
// what went wrong when the line could not be written.
std::optional<std::string> AppendUpdateRecord(const std::string& file, const UpdateRecord& record);

}  // namespace tessavo
