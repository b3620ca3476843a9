// SPDX-License-Identifier: MIT
// The window's command line: help and version without a window, wrong usage ending with exit code 2,
// and every simulated-console option of the shared table read into the console the window runs.

#include <QTest>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/command_line.h"
#include "backend_choice/backend_request.h"
#include "backend_choice/window_command_line.h"
#include "sim/console_option_table.h"

namespace tessavo {

// Feeds word lists to the Qt window's command-line reader and checks what comes back: a filled
// `run` holds the settings to open the window with, an empty one means the program ends with an
// exit code and text. Qt Test calls init() before each test function and each data row, and takes
// a test's rows from the slot of the same name ending in `_data`. The process environment is the
// state the tests share, so init() clears it.
class CommandLineTest : public QObject {
  Q_OBJECT

 private:
  // The reader takes the program name as the first word, as in argv, so callers pass just what
  // follows it. The language is fixed because the expected texts are English.
  static CommandLineOutcome Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("tessavo-updater"));
    return ParseWindowCommandLine(arguments, Language::English);
  }

 private slots:
  // Variables from the shell or from an earlier test last as long as the process and would reach
  // Parse(): a leftover TESSAVO_BUS, for one, would fill `bus`.
  void init() {
    qunsetenv("TESSAVO_SIMULATE");
    qunsetenv("TESSAVO_BUS");
    qunsetenv("TESSAVO_SIM_LATENCY_MS");
  }

  void endsWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // An empty `out` or `err` demands that this output is empty; any other value is a fragment it
    // must contain.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: tessavo-updater"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tessavo-updater "
                             << "";
    // The start of a real option, --sim-unplug-at: a shortened name is refused, not completed.
    QTest::newRow("unknown option") << QStringList{"--sim-unplug"} << EXIT_USAGE << ""
                                    << "'--sim-unplug'";
    QTest::newRow("stray argument") << QStringList{"update.dat"} << EXIT_USAGE << ""
                                    << "'update.dat'";
    QTest::newRow("console option without --simulate")
        << QStringList{"--sim-error-at", "3"} << EXIT_USAGE << ""
        << "--sim-error-at needs --simulate";
    // Starts with a digit, so a reader that stopped at the first other character would take it for
    // 3.
    QTest::newRow("not a number") << QStringList{"--simulate", "--sim-error-at", "3x"} << EXIT_USAGE << ""
                                  << "--sim-error-at: expected a whole number";
    // Zero is refused here, while --sim-unplug-at accepts it below.
    QTest::newRow("report 0") << QStringList{"--simulate", "--sim-error-at", "0"} << EXIT_USAGE << ""
                              << "from 1 to";
    QTest::newRow("value missing") << QStringList{"--simulate", "--sim-latency"} << EXIT_USAGE << ""
                                   << "sim-latency";
    QTest::newRow("both buses") << QStringList{"--simulate", "--bus", "/tmp"} << EXIT_USAGE << ""
                                << "exclude each other";
  }

  void endsWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CommandLineOutcome outcome = Parse(arguments);
    QVERIFY(!outcome.run);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(out.isEmpty() ? outcome.out.isEmpty() : outcome.out.contains(out), qPrintable(outcome.out));
    QVERIFY2(err.isEmpty() ? outcome.err.isEmpty() : outcome.err.contains(err), qPrintable(outcome.err));
  }

  // The help lists every option of the shared table, as tessavo-cli does.
  void helpListsEveryConsoleOption() {
    const QString help = Parse({QStringLiteral("--help")}).out;
    for (const sim::ConsoleOption& option : sim::ConsoleOptions()) {
      // The table holds names without their prefix: "latency" is looked for as "--sim-latency".
      const QString name =
          QStringLiteral("--sim-") + QString::fromUtf8(option.name.data(), option.name.size());
      QVERIFY2(help.contains(name), qPrintable(name));
    }
  }

  void consoleOptionsReachTheSimulatedConsole() {
    const CommandLineOutcome outcome =
        Parse({"--simulate", "--sim-unplug-at", "0", "--sim-latency", "30", "--sim-model",
               "Marvek TESSAVO Z9", "--sim-output-length", "64", "--sim-consoles", "2"});
    // A failed check returns from the test, so `run` is not dereferenced when it is empty.
    QVERIFY2(outcome.run.has_value(), qPrintable(outcome.err));
    const sim::SimOptions& console = outcome.run->sim;
    QVERIFY(outcome.run->simulate);
    // Zero is a given value, distinct from an empty optional, which would mean the option was not
    // given.
    QCOMPARE(console.unplugAt, std::optional<unsigned>(0));
    QCOMPARE(console.latency, std::chrono::milliseconds(30));
    QCOMPARE(console.modelText, std::string("Marvek TESSAVO Z9"));
    QCOMPARE(console.outputReportByteLength, std::uint16_t{64});
    QCOMPARE(console.consoles, 2U);
    // What is not given keeps the window's defaults: the console appears a moment after start-up.
    QCOMPARE(console.appearDelay, SIMULATED_APPEAR_DELAY);
    QVERIFY(!console.errorAt);
  }

  // The Qt window only hands its words to the reader both windows share: the same words give the
  // same answers as they do in the Win32 window.
  void answersAsTheSharedReader_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("misspelt") << QStringList{"--simulte"};
    QTest::newRow("simulate and bus") << QStringList{"--simulate", "--bus", "/tmp"};
    QTest::newRow("console options") << QStringList{"--simulate", "--sim-repeat-at", "3", "--sim-error-at",
                                                    "6"};
    QTest::newRow("model with blanks") << QStringList{"--simulate", "--sim-model", "Marvek TESSAVO Z9"};
  }

  void answersAsTheSharedReader() {
    QFETCH(QStringList, arguments);
    std::vector<std::string> words;
    for (const QString& argument : arguments) {
      words.push_back(argument.toStdString());
    }
    // This reader gets the words without a program name and a lookup that finds no variable, which
    // matches the environment init() leaves for Parse().
    const WindowCommandLineOutcome shared = ReadWindowCommandLine(
        words, [](const char*) { return std::optional<std::string>(); }, Language::English);
    const CommandLineOutcome outcome = Parse(arguments);
    QCOMPARE(outcome.exitCode, shared.exitCode);
    QCOMPARE(outcome.out.toStdString(), shared.out);
    QCOMPARE(outcome.err.toStdString(), shared.err);
    // Must come before the block below, which checks `shared.run` alone and then dereferences
    // both.
    QCOMPARE(outcome.run.has_value(), shared.run.has_value());
    if (shared.run) {
      QCOMPARE(outcome.run->simulate, shared.run->simulate);
      QCOMPARE(outcome.run->sim.repeatAt, shared.run->sim.repeatAt);
      QCOMPARE(outcome.run->sim.errorAt, shared.run->sim.errorAt);
      QCOMPARE(outcome.run->sim.modelText, shared.run->sim.modelText);
    }
  }

  void busFromTheCommandLineOrTheEnvironment() {
    QCOMPARE(Parse({"--bus", "/tmp/bus"}).run->bus, std::optional<std::string>("/tmp/bus"));
    // Stays set for the rest of this test, so both checks below run with it.
    qputenv("TESSAVO_BUS", "/tmp/other");
    QCOMPARE(Parse({}).run->bus, std::optional<std::string>("/tmp/other"));
    // --simulate outranks the bus from the environment, whereas --simulate with --bus on the
    // command line is a usage error.
    QVERIFY(!Parse({"--simulate"}).run->bus);
  }
};

}  // namespace tessavo

// Creates no application object, so the reader has to work without one.
QTEST_APPLESS_MAIN(tessavo::CommandLineTest)
#include "command_line_test.moc"
