// SPDX-License-Identifier: MIT
#include "ui/qt/window_record.h"

#include <QSettings>
#include <cstdlib>
#include <filesystem>

#include "device/file/same_file.h"
#include "ui/qt/folder_setting.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo {

// Gathers one console's update in a single record and writes it as one line when the transfer
// ends. The path comes from the settings and the environment: with no stored setting recording is
// on, and without a usable state or home folder there is no record. Choosing a file starts a fresh
// record, the check and the sent reports fill it in, and the end adds outcome and duration before
// appending.
std::optional<std::string> WindowRecordFile() {
  QSettings settings;
  settings.beginGroup(SETTINGS_GROUP);
  if (!settings.value(SETTINGS_RECORD_KEY, true).toBool()) {
    return std::nullopt;
  }
  // The GUI thread reads the environment before anything could change it.
  const char* state = std::getenv("XDG_STATE_HOME");  // NOLINT(concurrency-mt-unsafe)
  const char* home = std::getenv("HOME");             // NOLINT(concurrency-mt-unsafe)
  std::filesystem::path folder;
  // A relative XDG path is to be ignored, as if it were not set.
  if (state != nullptr && *state == '/') {
    folder = state;
  } else if (home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return (folder / "tessavo" / "updates.jsonl").string();
}

void WindowRecord::FileChosen(const std::string& path, const HidIdentity& identity) {
  m_record = UpdateRecord{};
  m_record.file = path;
  m_record.port = identity.port;
  m_record.serialNumber = identity.serialNumber;
  // Before the controller opens it: the record names what this console is sent.
  m_record.fingerprint = FingerprintFile(path);
  // Without this, a transfer that ends before its file is checked would be timed from the previous
  // console's start.
  m_started.reset();
}

void WindowRecord::FileChecked(std::uint64_t reportsTotal) {
  m_record.reportsTotal = reportsTotal;
  m_started = std::chrono::steady_clock::now();
}

// Both values are running totals that overwrite the last ones, so they must not be added up here.
void WindowRecord::ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes) {
  m_record.reportsSent = reportsSent;
  m_record.payloadBytes = payloadBytes;
}

std::optional<std::string> WindowRecord::TransferEnded(TransferOutcome outcome, std::string_view reason,
                                                       const std::string& model) {
  m_record.time = std::chrono::system_clock::now();
  m_record.model = model;
  m_record.outcome = outcome;
  m_record.reason = std::string(reason);
  m_record.seconds =
      m_started ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_started).count() : 0.0;
  m_record.updaterVersion = TESSAVO_VERSION;
  if (IsSameFile(m_file, m_record.file)) {
    // The update was chosen by its name in the state folder: the line is not appended to the update.
    return m_file + ": is the update file itself, so no line was appended to it";
  }
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), error);
  std::string why;
  const std::unique_ptr<AppendFile> file = AppendFile::Open(m_file, why);
  if (!file) {
    return m_file + ": " + why;
  }
  if (!file->Append(UpdateRecordLine(m_record), why)) {
    return m_file + ": " + why;
  }
  return std::nullopt;
}

}  // namespace tessavo
