// SPDX-License-Identifier: MIT
#include "ui/window_record.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "device/recorded_identity.h"
#include "os/file/append_file.h"
#include "os/file/open_data_file.h"
#include "os/file/same_file.h"
#include "os/machine_name.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo {
namespace {

RecordClock Now() {
  return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

}  // namespace

WindowRecord::WindowRecord(std::string file, DeviceAccess& device)
    : m_file(std::move(file)),
      m_device(device),
      m_builder({MachineName(), WINDOW_PROGRAM, TESSAVO_VERSION}),
      m_history(m_file) {}

void WindowRecord::Identified(const std::string& model) {
  m_builder.Identified(RecordedIdentity(m_device, model));
}

void WindowRecord::FileChosen(const std::optional<std::string>& path) {
  m_builder.FileChosen(path);
}

void WindowRecord::FileChecked(const CheckResult& result) {
  m_builder.FileChecked(result, std::chrono::steady_clock::now());
}

void WindowRecord::ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes) {
  m_builder.ReportSent(reportsSent, payloadBytes);
}

void WindowRecord::TransferEnded(TransferOutcome outcome, std::string_view reason) {
  // A console that ended before it identified itself is asked now, while it may still be there.
  const UpdateRecord record = m_builder.Ended(outcome, reason, Now(), RecordedIdentity(m_device, {}));
  if (!record.file.empty() && IsSameFile(m_file, record.file)) {
    // The update was chosen by its name in the state folder: the line is not appended to the update.
    m_device.LogText("Update record not written: " + m_file +                        // untranslated: the
                     ": is the update file itself, so no line was appended to it");  // diagnostic log
    return;
  }
  if (const std::optional<std::string> problem = AppendUpdateRecord(m_file, record)) {
    m_device.LogText("Update record not written: " + *problem);  // untranslated: the diagnostic log
  }
}

std::optional<WindowRecord::UpdateAgain> WindowRecord::UpdateNeededAgain() {
  const std::string serial = m_device.ConnectedIdentity().serialNumber;
  if (serial.empty()) {
    return std::nullopt;
  }
  // Only what was appended since the last console is read: the window's own lines and those of
  // another updater that writes the same file.
  if (const std::optional<std::string> problem = m_history.Refresh()) {
    m_device.LogText("Update record not read: " + *problem);  // untranslated: the diagnostic log
  }
  const std::optional<RecordedLine> last = m_history.UpdateNeededAgain(serial);
  if (!last) {
    return std::nullopt;
  }
  UpdateAgain again{*last, std::nullopt};
  if (!last->file.empty() && !last->fileSha256.empty()) {
    const std::optional<DataFileFingerprint> now = FingerprintOfFile(last->file);
    if (now && now->sha256 == last->fileSha256) {
      again.file = last->file;
    }
  }
  return again;
}

std::optional<std::string> AppendUpdateRecord(const std::string& file, const UpdateRecord& record) {
  // The path is UTF-8 on every system, also where the system's own narrow strings are not.
  const std::filesystem::path path(std::u8string(file.begin(), file.end()));
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::string why;
  const std::unique_ptr<AppendFile> appender = AppendFile::Open(file, why);
  if (!appender) {
    return file + ": " + why;
  }
  if (!appender->Append(UpdateRecordLine(record), why)) {
    return file + ": " + why;
  }
  return std::nullopt;
}

}  // namespace tessavo
