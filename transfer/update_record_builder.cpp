// SPDX-License-Identifier: MIT
#include "transfer/update_record_builder.h"

#include <utility>

#include "transfer/data_file_check.h"

namespace tessavo {

UpdateRecordBuilder::UpdateRecordBuilder(RecordingUpdater updater,
                                         std::optional<std::string> fileForEveryConsole)
    : m_updater(std::move(updater)), m_fileForEveryConsole(std::move(fileForEveryConsole)) {
  Reset();
}

void UpdateRecordBuilder::Reset() {
  m_record = UpdateRecord{};
  m_record.file = m_fileForEveryConsole.value_or(std::string());
  m_record.machine = m_updater.machine;
  m_record.program = m_updater.program;
  m_record.updaterVersion = m_updater.version;
  m_identified = false;
  m_began = false;
  m_started.reset();
}

void UpdateRecordBuilder::TakeIdentity(const ConsoleIdentity& console) {
  m_record.model = console.model;
  m_record.port = console.port;
  m_record.serialNumber = console.serialNumber;
  m_record.node = console.node;
}

void UpdateRecordBuilder::Identified(const ConsoleIdentity& console) {
  Reset();
  TakeIdentity(console);
  m_identified = true;
}

void UpdateRecordBuilder::FileChosen(const std::optional<std::string>& path) {
  if (!path) {
    Reset();
    return;
  }
  m_record.file = *path;
  m_began = m_identified;
}

void UpdateRecordBuilder::FileChecked(const CheckResult& result, std::chrono::steady_clock::time_point now) {
  m_record.fingerprint = result.fingerprint;
  m_record.reportsTotal = result.reports;
  m_started = now;
}

void UpdateRecordBuilder::ReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytes) {
  m_record.reportsSent = reportsSent;
  m_record.payloadBytes = payloadBytes;
}

UpdateRecord UpdateRecordBuilder::Ended(TransferOutcome outcome, std::string_view reason,
                                        const RecordClock& now, const ConsoleIdentity& present) {
  if (!m_identified) {
    Reset();
    TakeIdentity(present);
  }
  UpdateRecord record = std::move(m_record);
  record.time = now.wall;
  record.outcome = outcome;
  record.reason = std::string(reason);
  record.seconds = m_started ? std::chrono::duration<double>(now.steady - *m_started).count() : 0.0;
  Reset();
  return record;
}

}  // namespace tessavo
