// SPDX-License-Identifier: MIT
#include "backends/qt_backend_choice.h"

#include <QFile>
#include <QString>
#include <chrono>

#include "device/backends.h"
#include "sim/in_process_backend.h"
#include "sim/sim_options.h"

namespace tessavo {
namespace {

QString OptionValue(const QStringList& arguments, const QString& option) {
  const qsizetype at = arguments.indexOf(option);
  if (at < 0 || at + 1 >= arguments.size()) {
    return {};
  }
  return arguments.at(at + 1);
}

// The simulated console is switched on a moment after the window asks for it: one already there at
// start-up would be asked to be switched off first. It answers at once unless told to take its time
// (a demo that lasts, a picture of the window in the middle of a transfer).
sim::SimOptions SimulatedConsole(const QStringList& arguments) {
  sim::SimOptions options;
  options.appearDelay = std::chrono::milliseconds(1500);
  QString latency = OptionValue(arguments, QStringLiteral("--sim-latency"));
  if (latency.isEmpty()) {
    latency = qEnvironmentVariable("TESSAVO_SIM_LATENCY_MS");
  }
  bool ok = false;
  const int milliseconds = latency.toInt(&ok);
  if (ok && milliseconds > 0) {
    options.latency = std::chrono::milliseconds(milliseconds);
  }
  return options;
}

}  // namespace

std::unique_ptr<HidBackend> ChooseBackend(const QStringList& arguments) {
  if (arguments.contains(QStringLiteral("--simulate")) || qEnvironmentVariable("TESSAVO_SIMULATE") == "1") {
    return sim::MakeInProcessBackend(SimulatedConsole(arguments));
  }
  QString bus = OptionValue(arguments, QStringLiteral("--bus"));
  if (bus.isEmpty()) {
    bus = qEnvironmentVariable("TESSAVO_BUS");
  }
  if (!bus.isEmpty()) {
    return MakeVirtualBusBackend(QFile::encodeName(bus).toStdString());
  }
  return MakePlatformBackend();
}

}  // namespace tessavo
