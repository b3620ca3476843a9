// SPDX-License-Identifier: MIT
#pragma once

// What scripts need of the program beyond the window itself, all off unless asked for:
//   --measure-startup    prints the time from main() to the window's first show and first paint,
//                        then ends the program
//   TESSAVO_AUTOFILE=P   answers the data-file dialog with the path P instead of asking
//   TESSAVO_TRACE=1      prints the window's id once shown, and each change of the two status lines,
//                        to stderr, and the progress bar's fill in tenths (a script waits for
//                        "Transfer in Progress..." and a partly filled bar this way)

#include <QObject>
#include <QStringList>
#include <chrono>

#include "ui/qt/updater_dlg.h"

class QProgressBar;

namespace tessavo {

using StartupClock = std::chrono::steady_clock;

class SessionHooks final : public QObject {
 public:
  SessionHooks(const QStringList& arguments, StartupClock::time_point started);

  // Before the dialog is built.
  void Configure(UpdaterDlgOptions& options) const;
  // After it is built, before it runs.
  void Attach(CUpdaterDlg& dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TraceTexts();
  void TraceProgress(const QProgressBar& progress);
  double MillisecondsSinceStart() const;

  StartupClock::time_point m_started;
  bool m_measureStartup = false;
  bool m_trace = false;
  QString m_autoFile;
  CUpdaterDlg* m_dialog = nullptr;
  bool m_shown = false;
  bool m_painted = false;
  double m_shownAfterMs = 0;
  QString m_tracedConnection;
  QString m_tracedTransfer;
  int m_tracedTenths = -1;
};

}  // namespace tessavo
