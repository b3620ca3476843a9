// SPDX-License-Identifier: MIT
#pragma once

// The record of one console's update: one JSON object on one line, appended to a file that a
// rental house or a service bench keeps (which console got which file, and how it went).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/file_fingerprint.h"
#include "transfer/window_port.h"

namespace tessavo {

// Who writes the record: the same for every console of one run.
struct RecordingUpdater {
  std::string machine;  // the computer's name; empty when the system does not tell
  std::string program;  // "tessavo-cli" or "tessavo-updater"
  std::string version;
};

struct UpdateRecord {
  std::chrono::system_clock::time_point time;  // when the console's update ended
  std::string machine;                         // empty (null in the line) when not known
  std::string model;                           // its identification text; empty when it gave none
  std::string port;                            // empty when the system does not tell
  std::string serialNumber;                    // empty when the console has none
  std::string node;  // the device node (the system's path, the bus's name); empty when none
  std::string file;  // the data file as the user named it; empty (null in the line): none chosen
  std::optional<DataFileFingerprint> fingerprint;  // of the bytes checked and sent; nothing: unknown
  TransferOutcome outcome = TransferOutcome::Completed;
  std::string reason;  // why it did not complete; empty when it did
  std::uint64_t reportsSent = 0;
  std::uint64_t reportsTotal = 0;
  std::uint64_t payloadBytes = 0;
  double seconds = 0;  // from the start of the transfer to its end
  std::string program;
  std::string updaterVersion;
};

// The outcome's word, the same in the record and in the terminal's JSON events.
std::string_view TransferOutcomeName(TransferOutcome outcome);

// "2026-12-18T20:19:05.123Z"
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

// The record as one line of JSON (ASCII only, ending in "\n"); absent texts are null. A text that is
// not UTF-8 has its exact bytes beside it under the same name with "_hex" added.
std::string UpdateRecordLine(const UpdateRecord& record);

}  // namespace tessavo
