// SPDX-License-Identifier: MIT
// Whether the desktop window stays responsive while a large file goes out at full speed: the dialog on
// the offscreen platform against a simulated console on a virtual bus that answers every report at once.
// While "Transfer in Progress..." is shown, a prober thread posts a call to the GUI thread every 20 ms,
// stamped when posted; the call asks for a repaint of the whole window. Printed: how long the posted
// calls waited, how long the repaints took to be painted, and the transfer's reports per second.
//
// Goal: every posted call and every repaint handled within 50 ms.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/bus/bus_backend.h"
#include "sim/bus_device.h"
#include "tests/support/srecord_generator.h"
#include "transfer/update_controller.h"
#include "transfer/wire_format.h"
#include "ui/qt/updater_dlg.h"

namespace tessavo::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// At 32 records a report, some 19,000 reports (a 29 MB file): several seconds of transfer even at full
// speed, where 20,000 records are gone in a fraction of a second. The first argument may say otherwise.
constexpr std::size_t DEFAULT_DATA_RECORDS = 600'000;
constexpr std::chrono::milliseconds PROBE_PERIOD{20};
constexpr std::chrono::seconds RUN_LIMIT{300};
// Queued calls still on their way when the transfer ends are given this long to arrive.
constexpr std::chrono::milliseconds DRAIN_TIME{200};
constexpr double GOAL_MS = 50.0;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void PrintDelays(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%-34s no samples\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  // Nearest rank: the smallest sample that at least this share of all samples does not exceed.
  auto rank = [&](double share) {
    const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(ms.size())));
    return ms[std::max<std::size_t>(index, 1) - 1];
  };
  const auto late = std::count_if(ms.begin(), ms.end(), [](double d) { return d > GOAL_MS; });
  std::printf("%-34s %5zu samples  median %7.2f ms  p99 %7.2f ms  max %7.2f ms  over %.0f ms: %ld\n", what,
              ms.size(), rank(0.5), rank(0.99), ms.back(), GOAL_MS, static_cast<long>(late));
}

// Takes the window's next paint as the answer to the oldest repaint request not yet painted: Qt paints
// every pending region in one pass, so a later request never gets painted before an earlier one.
class PaintWatch final : public QObject {
 public:
  // `posted` is when the call that asks for the repaint was posted.
  void Requested(Clock::time_point posted) {
    if (!m_pending) {
      m_pending = Request{posted, Clock::now()};
    }
  }
  const std::vector<double>& UpdateToPaint() const { return m_updateToPaint; }
  const std::vector<double>& PostedToPaint() const { return m_postedToPaint; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_pending) {
      const Clock::time_point now = Clock::now();
      m_updateToPaint.push_back(Millis(now - m_pending->requested).count());
      m_postedToPaint.push_back(Millis(now - m_pending->posted).count());
      m_pending.reset();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  struct Request {
    Clock::time_point posted;
    Clock::time_point requested;
  };
  std::optional<Request> m_pending;
  std::vector<double> m_updateToPaint;
  std::vector<double> m_postedToPaint;
};

// What one run measured; touched on the GUI thread only.
struct Figures {
  std::vector<double> postedMs;  // posting to handling of the call
  std::optional<Clock::time_point> transferStarted;
  std::optional<Clock::time_point> transferEnded;
};

int DataReports(const sim::SimRecord& record) {
  return static_cast<int>(std::count_if(
      record.outputReports.begin(), record.outputReports.end(),
      [](const std::vector<std::uint8_t>& report) { return (report[1] | (report[2] << 8)) != WAKE_LENGTH; }));
}

int Run(std::size_t dataRecords) {
  QTemporaryDir root;
  if (!root.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  // The window remembers the data folder: keep that out of the user's own settings.
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
  QCoreApplication::setOrganizationName(QStringLiteral("Marvek"));
  QCoreApplication::setApplicationName(QStringLiteral("tessavo-qt-bench"));

  const std::filesystem::path bus = root.filePath(QStringLiteral("bus")).toStdString();
  std::filesystem::create_directories(bus);
  const std::string dataFile = root.filePath(QStringLiteral("update.dat")).toStdString();
  {
    std::ofstream out(dataFile, std::ios::binary);
    test_support::WriteSRecordFile(out, {.dataRecords = dataRecords});
  }

  UpdaterDlgOptions options;
  options.chooseDataFile = [&](QWidget*, const DataFileStart&) {
    return std::optional<std::string>(dataFile);
  };
  CUpdaterDlg dialog(MakeVirtualBusBackend(bus), std::move(options));
  auto* connection = dialog.findChild<QLabel*>(QStringLiteral("IDC_CONNECTION_TEXT"));
  auto* transfer = dialog.findChild<QLabel*>(QStringLiteral("IDC_TRANSFER_TEXT"));
  if (connection == nullptr || transfer == nullptr) {
    std::fprintf(stderr, "the window has no status lines\n");
    return 1;
  }
  PaintWatch paints;
  dialog.installEventFilter(&paints);

  sim::BusDevice console(bus, sim::SimOptions{});
  bool consoleStarted = false;
  Figures figures;
  std::atomic<bool> probing{false};
  QEventLoop loop;
  QString outcome;

  // A console already on the bus at start-up would first have to be switched off: it appears only
  // once the window asks for it to be switched on.
  QObject::connect(&dialog, &CUpdaterDlg::textsShown, [&] {
    if (!consoleStarted && connection->text() == Q(TEXT_SWITCH_ON)) {
      consoleStarted = true;
      console.Start();
    }
    const QString shown = transfer->text();
    if (!figures.transferStarted && shown == Q(TEXT_IN_PROGRESS)) {
      figures.transferStarted = Clock::now();
      probing = true;
    }
    // On its way to the end the controller shows other texts in between: only the outcome ends it.
    const bool ended = shown == Q(TEXT_COMPLETED) || shown == Q(TEXT_ABORTED);
    if (figures.transferStarted && !figures.transferEnded && ended) {
      figures.transferEnded = Clock::now();
      probing = false;
      outcome = shown;
      QTimer::singleShot(DRAIN_TIME, &loop, &QEventLoop::quit);
    }
  });

  // The probe posts from a thread of its own, as the reader posts its reports: a timer on the GUI thread
  // fires late when the loop is busy, and its late start would hide the delay it is there to measure.
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    auto next = Clock::now();
    while (!stop) {
      next += PROBE_PERIOD;
      std::this_thread::sleep_until(next);
      if (!probing) {
        continue;
      }
      const Clock::time_point posted = Clock::now();
      QMetaObject::invokeMethod(
          &dialog,
          [&, posted] {
            figures.postedMs.push_back(Millis(Clock::now() - posted).count());
            paints.Requested(posted);
            dialog.update();
          },
          Qt::QueuedConnection);
    }
  });

  bool timedOut = false;
  QTimer::singleShot(RUN_LIMIT, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  dialog.show();
  loop.exec();
  stop = true;
  prober.join();
  console.Stop();

  if (timedOut) {
    std::fprintf(stderr, "no outcome within %lld s: \"%s\" \"%s\"\n",
                 static_cast<long long>(RUN_LIMIT.count()), qPrintable(connection->text()),
                 qPrintable(transfer->text()));
    return 1;
  }
  if (outcome != Q(TEXT_COMPLETED)) {
    std::fprintf(stderr, "the transfer ended in \"%s\"\n", qPrintable(outcome));
    return 1;
  }

  const int reports = DataReports(console.Record());
  const double seconds =
      std::chrono::duration<double>(*figures.transferEnded - *figures.transferStarted).count();
  std::printf("transfer: %zu data records, %d data reports in %.2f s: %.0f reports per second\n", dataRecords,
              reports, seconds, reports / seconds);
  std::printf("probe every %lld ms while \"%s\" is shown\n", static_cast<long long>(PROBE_PERIOD.count()),
              TEXT_IN_PROGRESS.data());
  PrintDelays("posted call, posted to handled:", figures.postedMs);
  PrintDelays("repaint, update() to painted:", paints.UpdateToPaint());
  PrintDelays("repaint, posted to painted:", paints.PostedToPaint());
  std::printf("goal: handled within %.0f ms\n", GOAL_MS);
  return 0;
}

}  // namespace
}  // namespace tessavo::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  std::size_t dataRecords = tessavo::bench::DEFAULT_DATA_RECORDS;
  if (argc > 1) {
    dataRecords = std::strtoul(argv[1], nullptr, 10);
  }
  if (dataRecords == 0) {
    std::fprintf(stderr, "usage: %s [DATA_RECORDS]\n", argv[0]);
    return 2;
  }
  return tessavo::bench::Run(dataRecords);
}
