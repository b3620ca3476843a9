// SPDX-License-Identifier: MIT
#include "app/qt/session_hooks.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>

namespace tessavo {

// Decides once, at construction, which hooks are on, and acts later at three points. Configure
// swaps the file dialog for a fixed answer before the dialog exists; Attach then puts an event
// filter on the built dialog and, when tracing, listens to two signals; the callbacks do the
// reporting. The first show and first paint give the times, and a changed text or tenth gives a
// trace line, checked against the one last printed. Attach has to come before the dialog is shown,
// or its first show goes by unseen.
SessionHooks::SessionHooks(const QStringList& arguments, StartupClock::time_point started)
    : m_started(started),
      m_measureStartup(arguments.contains(QStringLiteral("--measure-startup"))),
      m_trace(qEnvironmentVariable("TESSAVO_TRACE") == "1"),
      m_autoFile(qEnvironmentVariable("TESSAVO_AUTOFILE")) {}

void SessionHooks::Configure(UpdaterDlgOptions& options) const {
  if (m_autoFile.isEmpty()) {
    return;
  }
  const std::string path = QFile::encodeName(m_autoFile).toStdString();
  // The lambda keeps its own copy of the path, so it does not depend on this object, and it gives
  // the same answer at every call.
  options.chooseDataFile = [path](QWidget*, const DataFileStart&) {
    return std::optional<std::string>(path);
  };
}

void SessionHooks::Attach(CUpdaterDlg& dialog) {
  m_dialog = &dialog;
  dialog.installEventFilter(this);
  if (m_trace) {
    connect(&dialog, &CUpdaterDlg::textsShown, this, [this] { TraceTexts(); });
    // Texts set before the connection sent no signal to this object, so they are read once here;
    // an empty one equals the remembered empty string and prints nothing.
    TraceTexts();
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
    connect(progress, &QProgressBar::valueChanged, this, [this, progress] { TraceProgress(*progress); });
  }
}

bool SessionHooks::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_dialog) {
    return false;
  }
  // Only the first show counts, so hiding and showing the window again leaves the measured time
  // alone.
  if (event->type() == QEvent::Show && !m_shown) {
    m_shown = true;
    m_shownAfterMs = MillisecondsSinceStart();
    if (m_trace) {
      std::fprintf(stderr, "window: 0x%llx\n", static_cast<unsigned long long>(m_dialog->winId()));
    }
  }
  // A filter sees an event before its target does, so the second figure is taken as the first
  // painting begins.
  if (event->type() == QEvent::Paint && !m_painted) {
    m_painted = true;
    if (m_measureStartup) {
      // untranslated: a figure for the one who measures
      std::printf("startup: window shown %.1f ms, first painted %.1f ms after main()\n", m_shownAfterMs,
                  MillisecondsSinceStart());
      std::fflush(stdout);
      // The zero timer lets this paint event finish first; reject() then runs from the event loop
      // and ends the dialog's exec().
      QTimer::singleShot(0, m_dialog, &QDialog::reject);
    }
  }
  // False passes the event on; true would keep the dialog from showing or painting itself.
  return false;
}

void SessionHooks::TraceTexts() {
  const auto* connection = m_dialog->findChild<QLabel*>(QStringLiteral("IDC_CONNECTION_TEXT"));
  const auto* transfer = m_dialog->findChild<QLabel*>(QStringLiteral("IDC_TRANSFER_TEXT"));
  if (connection->text() != m_tracedConnection) {
    m_tracedConnection = connection->text();
    std::fprintf(stderr, "connection: %s\n", m_tracedConnection.toLocal8Bit().constData());
  }
  if (transfer->text() != m_tracedTransfer) {
    m_tracedTransfer = transfer->text();
    std::fprintf(stderr, "transfer: %s\n", m_tracedTransfer.toLocal8Bit().constData());
  }
  std::fflush(stderr);
}

void SessionHooks::TraceProgress(const QProgressBar& progress) {
  // Every tenth of the way, so that a script can wait for the bar to be partly filled.
  const int range = progress.maximum() - progress.minimum();
  // Rounds down, and multiplies in 64 bits so that a large range does not overflow: 59 on a bar
  // from 0 to 200 gives 590 / 200 = 2, printed as 20%. An empty range counts as 0.
  const int tenths = range > 0 ? static_cast<int>(10LL * (progress.value() - progress.minimum()) / range) : 0;
  // The remembered value starts at -1, so the first call prints even 0%.
  if (tenths == m_tracedTenths) {
    return;
  }
  m_tracedTenths = tenths;
  std::fprintf(stderr, "progress: %d%%\n", tenths * 10);
  std::fflush(stderr);
}

double SessionHooks::MillisecondsSinceStart() const {
  return std::chrono::duration<double, std::milli>(StartupClock::now() - m_started).count();
}

}  // namespace tessavo
