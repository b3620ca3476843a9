// SPDX-License-Identifier: MIT
// tessavo-updater: the desktop window that loads an update file into a Tessavo console.

#include <QString>
#include <QStringList>
#include <cstdio>

#include "app/qt/command_line.h"
#include "app/qt/session_hooks.h"
#include "app/qt/updater_app.h"

int main(int argc, char** argv) {
  const auto started = tessavo::StartupClock::now();
  // Before the application object: --help and a wrong option need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  const tessavo::CommandLineOutcome commandLine = tessavo::ParseWindowCommandLine(arguments);
  if (!commandLine.run) {
    std::fputs(commandLine.out.toLocal8Bit().constData(), stdout);
    std::fputs(commandLine.err.toLocal8Bit().constData(), stderr);
    return commandLine.exitCode;
  }
  tessavo::CUpdaterApp app(argc, argv, started);
  return app.InitInstance(*commandLine.run);
}
