// SPDX-License-Identifier: MIT
#pragma once

// What the controller needs of its window. Implemented by the desktop windows and by the terminal
// front end; every call comes from the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo {

struct CheckResult;

// The three texts the window shows; the controller owns them, the window only shows them.
struct DialogTexts {
  std::string connectionText;
  std::string transferText;
  std::string transferLog;
};

enum class ControlId : std::uint8_t {
  Exit,            // "EXIT" (IDOK)
  TransferButton,  // the hidden "Transfer Data" button
};

enum class Enable : std::uint8_t { No, Yes };

// Where a notice of the device layer went: the controller puts it in the transfer log unless the
// front end had a better place for it.
enum class NoticeShown : std::uint8_t { Leave, ByWindow };

// How a transfer ended, for front ends that report an outcome (the terminal's exit code).
enum class TransferOutcome : std::uint8_t {
  Completed,
  ConsoleError,    // the console sent ERROR
  WriteFailed,     // a report could not be written
  NoAnswer,        // no answer within the read time-out
  ConsoleGone,     // the console went away during the transfer
  FileRefused,     // the data file failed the check before anything was sent
  FileUnreadable,  // the data file could not be opened or read
  FileChanged,     // the data file changed after its check: the transfer was cut short
  Cancelled,       // the user stopped the transfer (the window's "Stop")
  Interrupted,     // the program was told to end (Ctrl-C, SIGTERM) during the transfer
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Puts the three texts into their controls.
  virtual void ShowTexts(const DialogTexts& texts) = 0;
  // Paints the window before the handler returns.
  virtual void RepaintNow() = 0;
  // Marks the transfer log for a full repaint (with erase).
  virtual void InvalidateLog() = 0;
  // Caret of the transfer log at its end, scrolled into view.
  virtual void ScrollLogToEnd() = 0;
  virtual void EnableControl(ControlId id, Enable enable) = 0;
  virtual void SetProgressRange(std::uint32_t maximum) = 0;
  virtual void SetProgressPos(std::uint32_t position) = 0;
  // Starts (or restarts) the 100 ms connection timer, and stops it.
  virtual void SetTimer() = 0;
  virtual void KillTimer() = 0;
  // The data-file dialog, opening in `initialFolder`; the full path, or nothing when cancelled.
  virtual std::optional<std::string> ChooseDataFile(const std::string& initialFolder) = 0;
  // The remembered folder ("Settings" / "Path", with the platform's default), and writing it back.
  virtual std::string ReadFolderSetting() = 0;
  virtual void WriteFolderSetting(const std::string& folder) = 0;
  // Queues OnDeviceIdentified for the controller, to run after the current handler.
  virtual void PostIdentified() = 0;

  // Reports of the transfer for front ends that show more than the dialog does; ignored by default.
  virtual void OnFileChecked(const CheckResult& /*result*/) {}
  virtual void OnReportSent(std::uint32_t /*reportsSent*/, std::uint64_t /*payloadBytesSent*/) {}
  virtual void OnTransferEnded(TransferOutcome /*outcome*/, std::string_view /*reason*/) {}
  // A console is present but cannot be taken (this user may not open it, another updater has it, or
  // it named itself too late and must be switched off and on again).
  virtual NoticeShown ShowNotice(std::string_view /*notice*/) { return NoticeShown::Leave; }
};

}  // namespace tessavo
