// SPDX-License-Identifier: MIT
#include "app/qt/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <chrono>
#include <utility>
#include <vector>

#include "backends/backend_request.h"
#include "backends/simulated_console_options.h"
#include "backends/window_command_line.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CommandLineOutcome ParseWindowCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Loads an update file into a Marvek Tessavo console in update mode."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption simulate(QStringLiteral("simulate"),
                                    QStringLiteral("Run a simulated console in this program (also "
                                                   "TESSAVO_SIMULATE=1)."));
  const QCommandLineOption bus(
      QStringLiteral("bus"),
      QStringLiteral("Look for consoles on the virtual bus in DIR (also TESSAVO_BUS)."),
      QStringLiteral("DIR"));
  const QCommandLineOption measureStartup(QStringLiteral("measure-startup"),
                                          QStringLiteral("Print how long the window takes to appear."));
  parser.addOptions({simulate, bus, measureStartup});

  std::vector<std::pair<const SimulatedConsoleOption*, QCommandLineOption>> simOptions;
  for (const SimulatedConsoleOption& option : SimulatedConsoleOptionTable()) {
    QCommandLineOption described(FromView(SIMULATED_OPTION_PREFIX) + FromView(option.name),
                                 FromView(option.help) + QStringLiteral(" (with --simulate)."),
                                 FromView(option.valueName));
    parser.addOption(described);
    simOptions.emplace_back(&option, std::move(described));
  }

  CommandLineOutcome outcome;
  const auto usage = [&outcome](const QString& message) {
    outcome.err = QStringLiteral("tessavo-updater: ") + message +
                  QStringLiteral("\nRun with --help for the options.\n");
    outcome.exitCode = EXIT_USAGE;
    return outcome;
  };
  if (!parser.parse(arguments)) {
    return usage(parser.errorText());
  }
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    // Read before any application object exists, the parser does not know the program's name.
    outcome.out =
        parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("tessavo-updater"));
    return outcome;
  }
  if (parser.isSet(version)) {
    outcome.out = QStringLiteral("tessavo-updater " TESSAVO_VERSION "\n");
    return outcome;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  if (parser.isSet(simulate) && parser.isSet(bus)) {
    return usage(QStringLiteral("--simulate and --bus exclude each other"));
  }

  WindowCommandLine line;
  line.simulate = parser.isSet(simulate) ||
                  (!parser.isSet(bus) && qEnvironmentVariable("TESSAVO_SIMULATE") == QStringLiteral("1"));
  line.sim.appearDelay = SIMULATED_APPEAR_DELAY;
  // A slow console for demos and pictures of the window in the middle of a transfer.
  if (const QString latency = qEnvironmentVariable("TESSAVO_SIM_LATENCY_MS"); !latency.isEmpty()) {
    if (const auto slower = SimulatedLatency(latency.toStdString())) {
      line.sim.latency = *slower;
    }
  }
  for (const auto& [option, described] : simOptions) {
    if (!parser.isSet(described)) {
      continue;
    }
    const QString shown = QStringLiteral("--") + described.names().first();
    if (!line.simulate) {
      return usage(shown + QStringLiteral(" needs --simulate"));
    }
    const QByteArray value = parser.value(described).toUtf8();
    if (const std::optional<std::string> refusal =
            ApplySimulatedConsoleOption(*option, value.toStdString(), line.sim)) {
      return usage(shown + QStringLiteral(": ") + QString::fromStdString(*refusal));
    }
  }
  if (parser.isSet(bus)) {
    line.bus = QFile::encodeName(parser.value(bus)).toStdString();
  } else if (!line.simulate && !qEnvironmentVariable("TESSAVO_BUS").isEmpty()) {
    line.bus = QFile::encodeName(qEnvironmentVariable("TESSAVO_BUS")).toStdString();
  }
  outcome.run = std::move(line);
  return outcome;
}

}  // namespace tessavo
