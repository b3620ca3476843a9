// SPDX-License-Identifier: MIT
// The desktop window driven as a user would drive it, against the simulated console on a temporary
// virtual bus: every text, button and bar is read from the widgets themselves.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "device/bus/bus_backend.h"
#include "device/interface_list.h"
#include "sim/bus_device.h"
#include "tests/support/srecord_generator.h"
#include "tests/support/wait_bound.h"
#include "transfer/language_choice.h"
#include "transfer/shared_flags.h"
#include "transfer/stop_question.h"
#include "transfer/update_controller.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/data_file_chooser.h"
#include "ui/qt/folder_setting.h"
#include "ui/qt/language_setting.h"
#include "ui/qt/updater_dlg.h"
#include "ui/qt/window_record_file.h"

namespace tessavo {
namespace {

constexpr int GENEROUS_MS = static_cast<int>(test_support::GENEROUS.count());  // as Qt counts
constexpr std::chrono::milliseconds READ_TIMEOUT{5000};
constexpr std::size_t DATA_RECORDS = 700;  // the data file's

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the window showed at one data exchange.
struct Snapshot {
  QString connection;
  QString transfer;
  QString log;
  bool exitEnabled = false;
  int progressMax = 0;
  int progressValue = 0;
};

// The dialog on a bus folder, and what a test reads of it.
class Window {
 public:
  Window(const std::filesystem::path& bus, UpdaterDlgOptions options,
         std::chrono::milliseconds readTimeout = READ_TIMEOUT) {
    options.device.readTimeout = readTimeout;
    dialog = std::make_unique<CUpdaterDlg>(MakeVirtualBusBackend(bus), std::move(options));
    connection = Find<QLabel>("IDC_CONNECTION_TEXT");
    transfer = Find<QLabel>("IDC_TRANSFER_TEXT");
    log = Find<QPlainTextEdit>("IDC_TRANSFER_LOG");
    progress = Find<QProgressBar>("IDC_PROGRESS");
    exit = Find<QPushButton>("IDOK");
    errorList = Find<QListWidget>("IDC_ERROR_LIST");
    QObject::connect(dialog.get(), &CUpdaterDlg::textsShown, [this] { snapshots.push_back(Take()); });
    QObject::connect(progress, &QProgressBar::valueChanged,
                     [this](int value) { progressValues.push_back(value); });
  }

  Snapshot Take() const {
    return {connection->text(), transfer->text(),    log->toPlainText(),
            exit->isEnabled(),  progress->maximum(), progress->value()};
  }

  // Consecutive snapshots with the same two status lines count once.
  std::vector<std::pair<QString, QString>> StatusLines() const {
    std::vector<std::pair<QString, QString>> lines;
    for (const Snapshot& s : snapshots) {
      if (lines.empty() || lines.back() != std::pair(s.connection, s.transfer)) {
        lines.emplace_back(s.connection, s.transfer);
      }
    }
    return lines;
  }

  const Snapshot* First(std::string_view transferText) const {
    for (const Snapshot& s : snapshots) {
      if (s.transfer == Q(transferText)) {
        return &s;
      }
    }
    return nullptr;
  }

  std::unique_ptr<CUpdaterDlg> dialog;
  QLabel* connection = nullptr;
  QLabel* transfer = nullptr;
  QPlainTextEdit* log = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* exit = nullptr;
  QListWidget* errorList = nullptr;
  std::vector<Snapshot> snapshots;
  std::vector<int> progressValues;

 private:
  template <typename Widget>
  Widget* Find(const char* id) const {
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(id));
    if (widget == nullptr) {
      qFatal("no control %s", id);
    }
    return widget;
  }
};

// A key as the user types it: to the control that has the focus, from where the dialog sees it if
// the control does not take it.
void Press(QWidget* window, Qt::Key key) {
  QWidget* focused = window->focusWidget();
  QTest::keyClick(focused != nullptr ? focused : window, key);
}

bool IsSubsequence(const std::vector<std::pair<QString, QString>>& expected,
                   const std::vector<std::pair<QString, QString>>& seen) {
  auto next = seen.begin();
  for (const auto& want : expected) {
    next = std::find(next, seen.end(), want);
    if (next == seen.end()) {
      return false;
    }
    ++next;
  }
  return true;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The data reports of the first transfer: from the second wake-up to the next console's first.
int FirstTransferReports(const sim::SimRecord& record) {
  int wakeUps = 0;
  int total = 0;
  for (const auto& report : record.outputReports) {
    const int length = report[1] | (report[2] << 8);
    if (length == WAKE_LENGTH) {
      if (++wakeUps > 2) {
        break;
      }
      continue;
    }
    if (wakeUps == 2) {
      ++total;
    }
  }
  return total;
}

}  // namespace

class UpdaterWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_root;
  std::filesystem::path m_bus;
  std::string m_dataFile;  // in a folder of its own, never the one offered
  std::string m_dataText;

  std::filesystem::path Root() const { return m_root.path().toStdString(); }

 private slots:
  void initTestCase() {
    QVERIFY(m_root.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_root.filePath(QStringLiteral("config")));
    QCoreApplication::setOrganizationName(QStringLiteral("Marvek"));
    QCoreApplication::setApplicationName(QStringLiteral("tessavo-qt-tests"));

    std::filesystem::create_directories(Root() / "elsewhere");
    m_dataFile = (Root() / "elsewhere" / "update.dat").string();
    test_support::SRecordFileOptions file;
    file.dataRecords = DATA_RECORDS;
    m_dataText = test_support::SRecordFileText(file);
    std::ofstream(m_dataFile, std::ios::binary) << m_dataText;
  }

  void init() {
    ResetSharedFlags();
    QSettings().clear();
    m_bus = Root() / ("bus-" + std::string(QTest::currentTestFunction()) + "-" +
                      std::string(QTest::currentDataTag() ? QTest::currentDataTag() : ""));
    std::filesystem::remove_all(m_bus);
    std::filesystem::create_directories(m_bus);
  }

  // One whole update as the user sees it, from the search text to "Transfer completed", and the next
  // console that arrives, whose identification replaces the log, empties the outcome line and the
  // bar, and whose file dialog is cancelled.
  void wholeUpdate() {
    std::vector<std::string> offered;
    std::vector<Snapshot> atChoice;
    Window* shown = nullptr;
    UpdaterDlgOptions options;
    options.chooseDataFile = [&](QWidget*, const DataFileStart& start) -> std::optional<std::string> {
      offered.push_back(start.folder);
      atChoice.push_back(shown->Take());
      if (atChoice.size() > 1) {
        return std::nullopt;
      }
      return m_dataFile;
    };
    Window w(m_bus, std::move(options));
    shown = &w;
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);

    sim::SimOptions twoConsoles;
    twoConsoles.consoles = 2;
    // Long enough away for the window to see the first console gone before the second arrives.
    twoConsoles.appearDelay = std::chrono::milliseconds(500);
    twoConsoles.textAt = 3;
    sim::BusDevice console(m_bus, twoConsoles);
    console.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_COMPLETED), GENEROUS_MS);
    QTRY_COMPARE_WITH_TIMEOUT(atChoice.size(), std::size_t{2}, GENEROUS_MS);
    // The cancelled dialog leaves the second console to be switched off.
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_OFF), GENEROUS_MS);
    QCOMPARE(w.transfer->text(), QString());
    QCOMPARE(w.progress->value(), 0);

    const std::vector<std::pair<QString, QString>> expected = {
        {Q(TEXT_SWITCH_ON), ""},
        {Q(TEXT_CONNECTED), ""},
        {Q(TEXT_CONNECTED), Q(TEXT_IN_PROGRESS)},
        {Q(TEXT_CONNECTED), Q(TEXT_COMPLETED)},
        {Q(TEXT_SWITCH_ON), Q(TEXT_COMPLETED)},
        {Q(TEXT_CONNECTED), Q(TEXT_COMPLETED)},
        {Q(TEXT_CONNECTED), ""},
        {Q(TEXT_SWITCH_OFF), ""},
    };
    QVERIFY2(IsSubsequence(expected, w.StatusLines()), "the status lines came in another order");
    QVERIFY(w.First(TEXT_ABORTED) == nullptr);

    // Each file dialog opened after the identification, in the default folder; the identification
    // replaced the log, also the one that held the first console's text.
    QCOMPARE(offered, std::vector<std::string>(2, DefaultDataFolder()));
    for (const Snapshot& choice : atChoice) {
      QCOMPARE(choice.connection, Q(TEXT_CONNECTED));
      QCOMPARE(choice.log, QStringLiteral("Marvek TESSAVO A4\n"));
      QCOMPARE(choice.transfer, QString());
      QCOMPARE(choice.progressValue, 0);
    }

    const auto started = std::find_if(w.snapshots.begin(), w.snapshots.end(),
                                      [](const Snapshot& s) { return s.transfer == Q(TEXT_IN_PROGRESS); });
    QVERIFY(started != w.snapshots.end());
    QVERIFY(!started->exitEnabled);
    // As many steps as the file's shape makes reports, and the console got that many.
    const int reports = static_cast<int>(test_support::ReportsForFile(DATA_RECORDS));
    QCOMPARE(FirstTransferReports(console.Record()), reports);
    QCOMPARE(started->progressMax, reports);
    QCOMPARE(started->progressValue, 0);
    const auto ended = std::find_if(started, w.snapshots.end(),
                                    [](const Snapshot& s) { return s.transfer != Q(TEXT_IN_PROGRESS); });
    QVERIFY(std::none_of(started, ended, [](const Snapshot& s) { return s.exitEnabled; }));
    const auto completed = std::find_if(ended, w.snapshots.end(),
                                        [](const Snapshot& s) { return s.transfer == Q(TEXT_COMPLETED); });
    QVERIFY(completed != w.snapshots.end());
    QVERIFY(completed->exitEnabled);
    // The console's text during the transfer was appended as it came, with no line break.
    QCOMPARE(completed->log, QStringLiteral("Marvek TESSAVO A4\nFlash erased"));

    // Every line arrived, and the bar moved forward only, one step per report, and was full at the
    // end; the next console emptied it.
    const sim::SimRecord record = console.Record();
    QCOMPARE(record.acceptedLines, LinesOf(m_dataText));
    const auto full = std::find(w.progressValues.begin(), w.progressValues.end(), reports);
    QVERIFY(full != w.progressValues.end());
    QVERIFY(std::is_sorted(w.progressValues.begin(), full + 1));
    QCOMPARE(completed->progressMax, reports);
    QCOMPARE(completed->progressValue, completed->progressMax);
    QCOMPARE(w.progressValues.back(), 0);

    // The folder that was read is the one stored after the successful open, not the file's own.
    QCOMPARE(QSettings().value(QStringLiteral("Settings/Path")).toString(), Q(DefaultDataFolder()));

    // The diagnostic list holds the device layer's log, hidden, in logging order.
    QVERIFY(!w.errorList->isVisible());
    const std::vector<std::string>& logged = w.dialog->Device().Log().Lines();
    QVERIFY(!logged.empty());
    QCOMPARE(w.errorList->count(), static_cast<int>(logged.size()));
    for (int i = 0; i < w.errorList->count(); ++i) {
      QCOMPARE(w.errorList->item(i)->text(), Q(logged[static_cast<std::size_t>(i)]));
    }

    // The cancelled dialog says what to do to choose a file after all.
    QVERIFY(w.log->toPlainText().endsWith(Q(HINT_NO_FILE_CHOSEN) + QStringLiteral("\n")));

    // "EXIT" gave the focus to the log while it was disabled and has it back: Enter ends the dialog
    // without a click. Enter in the log stays there.
    QCOMPARE(w.dialog->focusWidget(), static_cast<QWidget*>(w.exit));
    w.log->setFocus();
    QTest::keyClick(w.log, Qt::Key_Return);
    QVERIFY(w.dialog->isVisible());
    w.exit->setFocus();
    Press(w.dialog.get(), Qt::Key_Return);
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->result(), static_cast<int>(QDialog::Accepted));
  }

  // A long line in the log (a refusal with a long path) wraps within the control: it takes more
  // than one line on the screen and nothing is left to scroll to sideways.
  void longLogLinesWrap() {
    Window w(m_bus, {});
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QVERIFY(w.log->lineWrapMode() != QPlainTextEdit::NoWrap);
    w.log->setPlainText(
        QStringLiteral("/home/techniker/Dokumente/Marvek Tessavo/Updates from the Marvek service "
                       "portal/2026-11/tessavo-console-firmware-release.dat: line 1287: checksum "
                       "mismatch (expected 9B, got FF)"));
    QTRY_VERIFY(w.log->document()->firstBlock().layout()->lineCount() > 1);
    QCOMPARE(w.log->horizontalScrollBar()->maximum(), 0);
  }

  // A console that falls silent: within 5 s the transfer line says that the window waits for it and
  // counts towards the answer time-out, "EXIT" still disabled; the time-out then ends the transfer.
  void silenceIsCountedUntilTheTimeOut() {
    UpdaterDlgOptions options;
    options.chooseDataFile = [&](QWidget*, const DataFileStart&) {
      return std::optional<std::string>(m_dataFile);
    };
    sim::SimOptions silent;
    silent.silentAt = 3;
    sim::BusDevice console(m_bus, silent);
    Window w(m_bus, std::move(options), std::chrono::milliseconds(8000));
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    console.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_IN_PROGRESS), GENEROUS_MS);
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(),
                              QStringLiteral("Transfer in Progress... Waiting for the console: 5 s of 8 s"),
                              GENEROUS_MS);
    QVERIFY(!w.exit->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_ABORTED), GENEROUS_MS);
    QVERIFY(w.exit->isEnabled());
    QVERIFY(w.First("Transfer in Progress... Waiting for the console: 6 s of 8 s") != nullptr);
    QVERIFY(w.log->toPlainText().contains(Q(REASON_NO_ANSWER)));
  }

  void leavingDuringATransferAsksFirst_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("escape") << false;
    QTest::newRow("close box") << true;
  }

  // Escape and the close box during a transfer ask first, and nothing is sent while the question is
  // open. "Continue" (Escape in the question) goes on with the transfer; "Stop" ends it cancelled:
  // nothing is sent after it, "Transfer aborted" and the hint are shown and the record says so, and
  // the window stays until it is left again, which asks nothing. Enter does nothing while "EXIT" is disabled;
  // a remembered folder is offered and kept.
  void leavingDuringATransferAsksFirst() {
    QFETCH(bool, closeBox);
    const std::string remembered = (Root() / "remembered").string();
    QSettings().setValue(QStringLiteral("Settings/Path"), Q(remembered));
    const std::filesystem::path recordFile = m_bus / "updates.jsonl";
    std::vector<std::string> offered;
    UpdaterDlgOptions options;
    options.recordFile = recordFile.string();
    options.chooseDataFile = [&](QWidget*, const DataFileStart& start) {
      offered.push_back(start.folder);
      return std::optional<std::string>(m_dataFile);
    };
    // Slow enough that the transfer is still under way when the window is left the second time.
    sim::SimOptions slow;
    slow.latency = std::chrono::milliseconds(80);
    sim::BusDevice console(m_bus, slow);
    Window w(m_bus, options);
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    console.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_IN_PROGRESS), GENEROUS_MS);
    QTRY_VERIFY_WITH_TIMEOUT(w.progress->value() >= 2, GENEROUS_MS);
    QVERIFY(!w.exit->isEnabled());
    Press(w.dialog.get(), Qt::Key_Return);
    QVERIFY(w.dialog->isVisible());

    const auto writes = [&w] {
      const std::vector<std::string>& lines = w.dialog->Device().Log().Lines();
      return std::count_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.starts_with("WriteFile: "); });
    };
    const auto leave = [&] {
      if (closeBox) {
        w.dialog->close();
      } else {
        Press(w.dialog.get(), Qt::Key_Escape);
      }
    };
    // The question runs modally: it is looked at and answered from inside its own event loop.
    struct Asked {
      QString title;
      QString text;
      QStringList buttons;
      QString defaultButton;
      std::ptrdiff_t writesAtOpen = -1;
      std::ptrdiff_t writesBeforeAnswer = -1;
      std::function<void()> answer;  // looks for the question until it is there
    };
    const auto answerWith = [&](const char* button) {
      auto asked = std::make_unique<Asked>();
      asked->answer = [&, asked = asked.get(), button] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (question == nullptr) {
          QTimer::singleShot(10, asked->answer);
          return;
        }
        asked->title = question->windowTitle();
        asked->text = question->text();
        for (const QAbstractButton* b : question->buttons()) {
          asked->buttons << b->text();
        }
        asked->defaultButton = question->defaultButton() != nullptr ? question->defaultButton()->text() : "";
        // The console answers within its 80 ms: had the transfer gone on, reports would go out.
        asked->writesAtOpen = writes();
        QTest::qWait(400);
        asked->writesBeforeAnswer = writes();
        if (std::string_view(button) == "CONTINUE") {
          QTest::keyClick(question, Qt::Key_Escape);
        } else {
          QTest::mouseClick(question->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        }
      };
      QTimer::singleShot(0, asked->answer);
      return asked;
    };

    const std::unique_ptr<Asked> continued = answerWith("CONTINUE");
    const int progressAtQuestion = w.progress->value();
    leave();
    QCOMPARE(continued->title, QStringLiteral("Marvek TESSAVO Updater 1.1"));
    QCOMPARE(continued->text, Q(QUESTION_STOP_UPDATE));
    QCOMPARE(continued->buttons.size(), 2);
    QVERIFY(continued->buttons.contains(Q(ANSWER_STOP)));
    QVERIFY(continued->buttons.contains(Q(ANSWER_CONTINUE)));
    QCOMPARE(continued->defaultButton, Q(ANSWER_CONTINUE));
    QCOMPARE(continued->writesBeforeAnswer, continued->writesAtOpen);
    QVERIFY(w.dialog->isVisible());
    QVERIFY(g_transferActive);
    QTRY_VERIFY_WITH_TIMEOUT(w.progress->value() > progressAtQuestion + 1, GENEROUS_MS);
    QVERIFY(g_transferActive);

    const std::unique_ptr<Asked> stopped = answerWith("STOP");
    leave();
    QCOMPARE(stopped->writesBeforeAnswer, stopped->writesAtOpen);
    // The window stays with the outcome and what to do next; "EXIT" may now be pressed.
    QVERIFY(w.dialog->isVisible());
    QVERIFY(!g_transferActive);
    QVERIFY(w.exit->isEnabled());
    QCOMPARE(w.transfer->text(), Q(TEXT_ABORTED));
    QVERIFY2(w.log->toPlainText().endsWith(Q(REASON_STOPPED) + "\n" + Q(HINT_AFTER_ABORT) + "\n"),
             qPrintable(w.log->toPlainText()));
    QVERIFY(w.First(TEXT_COMPLETED) == nullptr);
    QTest::qWait(500);
    QCOMPARE(writes(), stopped->writesAtOpen);
    QVERIFY(!console.Record().transferFinished);
    // Leaving again asks nothing: the window goes.
    leave();
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->result(), static_cast<int>(QDialog::Rejected));
    QCOMPARE(writes(), stopped->writesAtOpen);
    if (closeBox) {
      QCOMPARE(g_connState.Load(), ConnState::Searching);
    }

    QFile record(QString::fromStdString(recordFile.string()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray line = record.readAll();
    QCOMPARE(line.count('\n'), 1);
    QVERIFY2(line.contains(R"("outcome":"cancelled","reason":"Stopped by the user")"), line.constData());
    const int sent = w.progress->value();
    QVERIFY(sent > 2);
    QVERIFY2(line.contains(QByteArray("\"reports_sent\":") + QByteArray::number(sent) + ","),
             line.constData());

    QCOMPARE(offered, std::vector<std::string>{remembered});
    QCOMPARE(QSettings().value(QStringLiteral("Settings/Path")).toString(), Q(remembered));
  }

  // Outside a transfer Escape ends the window at once, and the close box goes through the controller.
  void leavingOutsideATransferAsksNothing() {
    Window w(m_bus, {});
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    Press(w.dialog.get(), Qt::Key_Escape);
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->result(), static_cast<int>(QDialog::Rejected));

    Window again(m_bus, {});
    again.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.dialog.get()));
    QVERIFY(again.dialog->close());
    QCOMPARE(g_connState.Load(), ConnState::Searching);
  }

  // A console this user may not open (the bus models the locked node) is named in the log once, with
  // the node and the fix; the connection line gives the fix instead of asking to switch on, and the
  // window goes on searching and writes nothing.
  // A console that names itself too late is given up with one line in the visible log that says
  // why and what to do; nothing but the wake-up is written to it.
  void aConsoleThatNamesItselfTooLateIsToldWhy() {
    sim::SimOptions late;
    late.identifyDelay = std::chrono::milliseconds(4000);  // far past the ticks it is given
    sim::BusDevice console(m_bus, late);
    Window w(m_bus, {});
    w.dialog->show();
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    console.Start();
    QTRY_VERIFY_WITH_TIMEOUT(w.log->toPlainText().contains(Q(HINT_NAMED_TOO_LATE)), GENEROUS_MS);
    QCOMPARE(w.connection->text(), Q(TEXT_SWITCH_OFF));
    QCOMPARE(w.log->toPlainText().count(Q(HINT_NAMED_TOO_LATE)), 1);
    for (const auto& report : console.Record().outputReports) {
      QVERIFY(report.size() > PAYLOAD_OFFSET);
      QCOMPARE(LoadU16Le(&report[LENGTH_OFFSET]), WAKE_LENGTH);
    }
  }

  void lockedConsoleIsNamedOnce() {
    sim::BusDevice console(m_bus, {});
    console.Start();
    QVERIFY(console.WaitForConsole(1, std::chrono::milliseconds(GENEROUS_MS)));
    std::filesystem::permissions(console.SocketPath(), std::filesystem::perms::none);
    Window w(m_bus, {});
    w.dialog->show();
    const QString advice = Q(PermissionAdvice(console.SocketPath().string()));
    QVERIFY(advice.contains(QStringLiteral("read and write rights")));
    QTRY_VERIFY_WITH_TIMEOUT(w.log->toPlainText().contains(advice), GENEROUS_MS);
    // Ten more searches say nothing new.
    const std::size_t seen = w.snapshots.size();
    QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.size() >= seen + 10, GENEROUS_MS);
    QCOMPARE(w.log->toPlainText().count(advice), 1);
    QCOMPARE(w.connection->text(), Q(PermissionLine(console.SocketPath().string())));
    QVERIFY(console.Record().outputReports.empty());
  }

  // The file dialog opens in the remembered folder while it exists, in the home folder otherwise, and
  // leaves no history file of the toolkit's own behind.
  void fileDialogFolderAndNoHistoryFile() {
    const std::string existing = (Root() / "elsewhere").string();
    QCOMPARE(DialogStartFolder(existing), Q(existing));
    QCOMPARE(DialogStartFolder((Root() / "not-there").string()), QDir::homePath());

    const QString history = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QFile::remove(history);
    QString openedIn;
    std::function<void()> cancel = [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        QTimer::singleShot(10, cancel);
        return;
      }
      openedIn = dialog->directory().absolutePath();
      dialog->reject();
    };
    QTimer::singleShot(0, cancel);
    QCOMPARE(ChooseDataFileInDialog(nullptr, {(Root() / "not-there").string(), std::nullopt}),
             std::optional<std::string>());
    QCOMPARE(openedIn, QDir::homePath());
    QVERIFY2(!QFile::exists(history), qPrintable(history));
  }

  // In German the window's own texts and the controller's are German; what the console sent (its
  // model text, its text during the transfer) stays as it sent it.
  void germanUpdate() {
    UpdaterDlgOptions options;
    options.language = Language::German;
    options.chooseDataFile = [&](QWidget*, const DataFileStart&) {
      return std::optional<std::string>(m_dataFile);
    };
    Window w(m_bus, std::move(options));
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QCOMPARE(w.exit->text(), QStringLiteral("BEENDEN"));
    QCOMPARE(w.dialog->findChild<QGroupBox*>(QStringLiteral("TRANSFER_STATUS_GROUP"))->title(),
             QStringLiteral("Tessavo-Übertragungsstatus"));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(),
                              QStringLiteral("Bitte Fixture-Selection-Taste 8 gedrückt halten und Marvek "
                                             "Tessavo einschalten"),
                              GENEROUS_MS);
    sim::SimOptions console;
    console.textAt = 3;
    sim::BusDevice device(m_bus, console);
    device.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), QStringLiteral("Übertragung abgeschlossen"), GENEROUS_MS);
    QCOMPARE(w.connection->text(), QStringLiteral("Marvek Tessavo verbunden"));
    QCOMPARE(w.log->toPlainText(), QStringLiteral("Marvek TESSAVO A4\nFlash erased"));
    QVERIFY(w.First(TEXT_COMPLETED) == nullptr);
  }

  // "Settings" / "Language" beside the folder: what the program chooses the language from when no
  // --language is given.
  void languageSetting() {
    QCOMPARE(ReadLanguageSetting(), std::string());
    QSettings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
    QCOMPARE(ReadLanguageSetting(), std::string("de"));
    QCOMPARE(ChooseLanguage(std::nullopt, ReadLanguageSetting(), Language::English), Language::German);
    QCOMPARE(ChooseLanguage(Language::English, ReadLanguageSetting(), Language::German), Language::English);
  }

  void aboutItem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("second");
    QTest::newRow("English") << Q(IDS_ABOUTBOX) << Language::English
                             << QString("&About Marvek TESSAVO Updater")
                             << QString("About Marvek TESSAVO Updater")
                             << QString("Loads updates into Tessavo consoles");
    QTest::newRow("German") << Q(IDS_ABOUTBOX) << Language::German
                            << QString("Inf&o über Marvek TESSAVO Updater")
                            << QString("Info über Marvek TESSAVO Updater")
                            << QString("Lädt Updates in Tessavo-Pulte");
    QTest::newRow("empty") << QString() << Language::English << QString() << QString() << QString();
  }

  // The about item in the context menu (and F1), or no item at all when its text is empty; in German
  // the box says what the maker's own resources say.
  void aboutItem() {
    QFETCH(QString, text);
    QFETCH(Language, language);
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, second);
    UpdaterDlgOptions options;
    options.aboutMenuText = text.toStdString();
    options.language = language;
    Window w(m_bus, options);
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(w.dialog.get()));
    QCOMPARE(w.dialog->windowTitle(), QStringLiteral("Marvek TESSAVO Updater 1.1"));

    if (text.isEmpty()) {
      QVERIFY(w.dialog->AboutAction() == nullptr);
      QVERIFY(w.dialog->actions().isEmpty());
      Press(w.dialog.get(), Qt::Key_F1);
      QCoreApplication::processEvents();
      QVERIFY(QApplication::activeModalWidget() == nullptr ||
              QApplication::activeModalWidget() == w.dialog.get());
      return;
    }

    QAction* about = w.dialog->AboutAction();
    QVERIFY(about != nullptr);
    QCOMPARE(w.dialog->actions(), QList<QAction*>{about});
    QCOMPARE(w.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(about->text(), item);
    QCOMPARE(about->shortcut(), QKeySequence(Qt::Key_F1));

    // The box runs modally: look at it from inside its own event loop, then press its OK.
    QString shownCaption;
    QStringList lines;
    bool hadIcon = false;
    std::function<void()> inspect = [&] {
      auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        QTimer::singleShot(10, inspect);
        return;
      }
      shownCaption = box->windowTitle();
      for (const char* id : {"VERSION_TEXT", "SECOND_TEXT"}) {
        lines << box->findChild<QLabel*>(QString::fromLatin1(id))->text();
      }
      hadIcon = !box->findChild<QLabel*>(QStringLiteral("IDR_MAINFRAME"))->pixmap().isNull();
      QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
    };
    QTimer::singleShot(0, inspect);
    Press(w.dialog.get(), Qt::Key_F1);
    QCOMPARE(shownCaption, caption);
    QCOMPARE(lines.value(0), QStringLiteral("Velquor Version 1.1"));
    QCOMPARE(lines.value(1), second);
    QVERIFY(hadIcon);
    QVERIFY(w.dialog->isVisible());
  }

  // Each console's update leaves one line in the record: the same line as the terminal's --record.
  void recordOfEachUpdate() {
    const std::filesystem::path recordFile = m_bus / "state" / "tessavo" / "updates.jsonl";
    UpdaterDlgOptions options;
    options.recordFile = recordFile.string();
    options.chooseDataFile = [&](QWidget*, const DataFileStart&) {
      return std::optional<std::string>(m_dataFile);
    };
    Window w(m_bus, std::move(options));
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    sim::SimOptions console;
    console.serialNumber = "TSV-9";
    console.port = "3-1.2";
    console.modelText = "Marvek TESSAVO C4";
    sim::BusDevice device(m_bus, console);
    device.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_COMPLETED), GENEROUS_MS);

    QFile file(QString::fromStdString(recordFile.string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.count('\n'), 1);
    QVERIFY(content.endsWith('\n'));
    for (const char* field :
         {"\"model\":\"Marvek TESSAVO C4\",\"port\":\"3-1.2\",\"serial\":\"TSV-9\",\"node\":\"",
          R"("header_line":"ZTESSAVO-FW 4.2.1 A4")", R"("outcome":"completed","reason":null)",
          R"("program":"tessavo-updater","updater_version":"1.1.0")"}) {
      QVERIFY2(content.contains(field), field);
    }
    // Which computer, and where the console was found: on the virtual bus, its socket.
    std::array<char, 256> machine{};
    QCOMPARE(::gethostname(machine.data(), machine.size() - 1), 0);
    QVERIFY2(content.contains(QByteArray("\"machine\":\"") + machine.data() + "\","), content.constData());
    QVERIFY2(content.contains(QByteArray("\"node\":\"") +
                              QByteArray::fromStdString((m_bus / "console.sock").string()) + "\","),
             content.constData());
    QVERIFY(content.contains(QByteArray("\"file\":\"") + QByteArray::fromStdString(m_dataFile) + "\""));

    // The next console, on another port and with another serial number, sends ERROR to its first
    // wake-up: its line holds nothing of the console before it.
    device.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    sim::SimOptions next;
    next.name = "next";
    next.serialNumber = "TSV-10";
    next.port = "3-1.4";
    next.errorAt = 0;
    sim::BusDevice nextDevice(m_bus, next);
    nextDevice.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_ABORTED), GENEROUS_MS);
    file.seek(0);
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);  // two lines, each with its line end
    const QByteArray& second = lines[1];
    for (
        const char* field :
        {"\"model\":null,\"port\":\"3-1.4\",\"serial\":\"TSV-10\",\"node\":\"",
         "next.sock\",\"file\":null,\"file_size\":null,\"file_sha256\":null,"
         R"("header_line":null,"outcome":"console_error","reason":"ERROR","reports_sent":0,"reports_total":0,)"
         R"("bytes":0,"seconds":0.0,)"}) {
      QVERIFY2(second.contains(field), second.constData());
    }

    // Switched off after its ERROR: the connection line says so, and nothing starts again.
    QCOMPARE(w.connection->text(), Q(TEXT_CONNECTED));
    nextDevice.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_DISCONNECTED), GENEROUS_MS);
    QTest::qWait(1000);  // past the identification time-out
    QCOMPARE(w.connection->text(), Q(TEXT_DISCONNECTED));
    QCOMPARE(w.transfer->text(), Q(TEXT_ABORTED));
  }

  // The update chosen through the record's own name (a link in the state folder): it is sent whole,
  // and no line is appended to it; the log says why the record is missing.
  void recordThatIsTheUpdateFile() {
    const std::filesystem::path update = m_bus / "update.dat";
    std::filesystem::copy_file(m_dataFile, update);
    const std::filesystem::path recordFile = m_bus / "state" / "tessavo" / "updates.jsonl";
    std::filesystem::create_directories(recordFile.parent_path());
    std::filesystem::create_symlink(update, recordFile);
    UpdaterDlgOptions options;
    options.recordFile = recordFile.string();
    options.chooseDataFile = [&](QWidget*, const DataFileStart&) {
      return std::optional<std::string>(recordFile.string());
    };
    Window w(m_bus, std::move(options));
    w.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
    sim::BusDevice device(m_bus, sim::SimOptions{});
    device.Start();
    QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(TEXT_COMPLETED), GENEROUS_MS);

    std::ifstream in(update, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(after == m_dataText);
    bool told = false;
    for (int row = 0; row < w.errorList->count(); ++row) {
      told = told || w.errorList->item(row)->text().startsWith(QStringLiteral("Update record not written: "));
    }
    QVERIFY(told);
  }

  // A console whose last update in the record did not complete: when it identifies itself again,
  // the log says so before the file dialog opens, and the dialog starts on that file while it still
  // holds what was sent. One window ends with the abort; each next console comes to a new window.
  void aConsoleThatNeedsTheUpdateAgain() {
    const std::filesystem::path recordFile = m_bus / "updates.jsonl";
    std::vector<DataFileStart> starts;
    std::vector<QString> logAtChoice;
    const auto updateOnce = [&](sim::SimOptions console, std::string_view outcome) {
      UpdaterDlgOptions options;
      options.recordFile = recordFile.string();
      Window* shown = nullptr;
      options.chooseDataFile = [&](QWidget*, const DataFileStart& start) {
        starts.push_back(start);
        logAtChoice.push_back(shown->log->toPlainText());
        return std::optional<std::string>(m_dataFile);
      };
      Window w(m_bus, std::move(options));
      shown = &w;
      w.dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
      QTRY_COMPARE_WITH_TIMEOUT(w.connection->text(), Q(TEXT_SWITCH_ON), GENEROUS_MS);
      console.serialNumber = "TSV-5";
      sim::BusDevice device(m_bus, console);
      device.Start();
      QTRY_COMPARE_WITH_TIMEOUT(w.transfer->text(), Q(outcome), GENEROUS_MS);
      device.Stop();
      w.dialog->close();
    };
    sim::SimOptions unplugged;
    unplugged.unplugAt = 2;
    updateOnce(unplugged, TEXT_ABORTED);
    QCOMPARE(starts.size(), std::size_t{1});
    QCOMPARE(starts[0].file, std::optional<std::string>());

    updateOnce({}, TEXT_COMPLETED);
    QCOMPARE(starts.size(), std::size_t{2});
    QCOMPARE(starts[1].file, std::optional<std::string>(m_dataFile));
    const QString told = QStringLiteral("Console TSV-5 needs the update again: its last update, with ") +
                         Q(m_dataFile) + QStringLiteral(", at ");
    QVERIFY2(logAtChoice[1].contains(told), qPrintable(logAtChoice[1]));
    QVERIFY2(logAtChoice[1].contains(QStringLiteral(" did not complete (console_gone, ")),
             qPrintable(logAtChoice[1]));
    QVERIFY2(logAtChoice[1].startsWith(QStringLiteral("Marvek TESSAVO A4")), qPrintable(logAtChoice[1]));

    // Completed now: nothing to say, the remembered folder again.
    updateOnce({}, TEXT_COMPLETED);
    QCOMPARE(starts[2].file, std::optional<std::string>());
    QVERIFY2(!logAtChoice[2].contains(QStringLiteral("needs the update again")), qPrintable(logAtChoice[2]));

    // Its file holds other bytes than the ones recorded: said all the same, and the dialog starts in
    // the remembered folder, not on a file that is not what the console was sent.
    {
      std::ofstream record(recordFile, std::ios::binary | std::ios::app);
      record << "{\"time\":\"2026-12-18T20:01:00.000Z\",\"serial\":\"TSV-5\",\"file\":\"" << m_dataFile
             << "\",\"file_sha256\":\"" << std::string(64, 'f')
             << "\",\"outcome\":\"interrupted\",\"reports_sent\":4,\"reports_total\":9}\n";
    }
    updateOnce({}, TEXT_COMPLETED);
    QCOMPARE(starts[3].file, std::optional<std::string>());
    QVERIFY2(logAtChoice[3].contains(QStringLiteral("did not complete (interrupted, 4 of 9 reports sent)")),
             qPrintable(logAtChoice[3]));
  }

  // Where the window keeps its record, and the setting that switches it off.
  void recordFileAndItsSetting() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    QCOMPARE(WindowRecordFile(), std::optional<std::string>("/srv/state/tessavo/updates.jsonl"));
    // A relative path does not count.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(WindowRecordFile(), std::optional<std::string>(qgetenv("HOME").toStdString() +
                                                            "/.local/state/tessavo/updates.jsonl"));
    QSettings().setValue(QStringLiteral("Settings/UpdateRecord"), false);
    QCOMPARE(WindowRecordFile(), std::optional<std::string>());
    qputenv("XDG_STATE_HOME", state);
  }
};

}  // namespace tessavo

QTEST_MAIN(tessavo::UpdaterWindowTest)
#include "updater_window_test.moc"
