// SPDX-License-Identifier: MIT
#pragma once

// One run of `tessavo-cli update`: the controller, the device layer and the terminal window on the
// event loop, from the first ResetCycle to the exit code. It decides what the end of each console's
// transfer means: the end of the run, or (--keep-going) the wait for the next console.
//
// Threads: the controller, the terminal window and the output are serialised, not confined to one
// thread. Each handler below runs with the event loop's handler mutex held, either on the loop's
// thread (ticks, the interrupt, the deadline, "identified", reports that had to queue) or on the
// reader thread, which handles the console's answer the moment it has read it. On a virtual bus or a
// fast USB console a round trip is a few tens of microseconds, and a hop from the reader to the
// loop's thread costs as much again: confining the controller to the loop's thread would halve the
// transfer rate at the limit. The windows keep the hop, as their widgets belong to the GUI thread.
// What stays true either way: one handler at a time, in the order of the events, and nothing of the
// device layer's own locks held while a handler runs.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "cli/event_loop.h"
#include "cli/exit_codes.h"
#include "cli/run_output.h"
#include "cli/terminal_window.h"
#include "device/device_access.h"
#include "device/hid_backend.h"
#include "os/file/append_file.h"
#include "os/file/record_history.h"
#include "transfer/language.h"
#include "transfer/update_controller.h"
#include "transfer/update_record_builder.h"

namespace tessavo::cli {

struct SessionSettings {
  std::string dataFile;
  DeviceOptions device;
  std::optional<std::chrono::milliseconds> waitTimeout;  // for each console; nothing: for ever
  bool keepGoing = false;
  // One console of the jig's: like a console of --keep-going, one whose report is too short for the
  // file fails on its own (exit code 1), while a file refused for every console is still refused (4).
  bool oneOfMany = false;
  bool verbose = false;
  AppendFile* record = nullptr;  // --record: one line per console
  // The language of the controller's texts: English for --json, which machines read.
  Language language = Language::English;
  // What --record says of each console already; read before each console is sent its file.
  RecordHistory* history = nullptr;
};

class UpdateSession final : private EventLoop::Handlers {
 public:
  UpdateSession(HidBackend& backend, RunOutput& output, SessionSettings settings);
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // Any thread: ends the run as interrupted (a check of the data file stops at its next block).
  void Interrupt() {
    m_interrupted = true;
    m_loop.PostInterrupt();
  }
  // Runs until the run ends; the device is closed and the reader joined when it returns.
  ExitCode Run();

 private:
  void OnTick() override;
  void OnDeviceReport(const DeviceReport& report) override;
  void OnIdentified() override;
  void OnInterrupt() override;
  void OnDeadline() override;
  void OnTextsDropped(std::uint64_t count) override;

  // After every event the controller handled: show what it left unshown, and act on an ending.
  void AfterEvent();
  void OnConsoleDone(const TerminalWindow::Ending& ending);
  void ArmWaitDeadline();
  void WriteRecord(TransferOutcome outcome, const std::string& reason);
  // Reads what is new in the record; a record that cannot be read stops nothing.
  void ReadHistory();
  // The console just identified, when its last line in the record did not complete.
  void TellUpdateNeededAgain();
  void End(ExitCode code);

  RunOutput& m_output;
  SessionSettings m_settings;
  EventLoop m_loop;
  TerminalWindow m_window;
  DeviceAccess m_device;
  UpdateController m_controller;

  unsigned m_consoles = 0;           // consoles whose transfer began (identified, or ended without)
  bool m_consoleInProgress = false;  // identified, and its transfer has not ended yet
  std::string m_model;
  UpdateRecordBuilder m_record;  // of the console now; its line goes to --record
  std::optional<ExitCode> m_lastConsoleCode;
  bool m_recordLost = false;  // a console's record line could not be written whole
  ExitCode m_exitCode = ExitCode::Completed;
  std::atomic<bool> m_interrupted{false};
};

}  // namespace tessavo::cli
