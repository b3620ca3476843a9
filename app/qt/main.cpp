// SPDX-License-Identifier: MIT
// tessavo-updater: the desktop window that loads an update file into a Tessavo console.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>

#include "app/qt/command_line.h"
#include "app/qt/session_hooks.h"
#include "app/qt/updater_app.h"
#include "os/system_language.h"
#include "transfer/language_choice.h"
#include "ui/qt/language_setting.h"

int main(int argc, char** argv) {
  const auto started = tessavo::StartupClock::now();
  // Before the application object: --help and a wrong option need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  // The settings' owner is known before the application object, so that the language setting is read
  // in time for --help.
  QCoreApplication::setOrganizationName(QStringLiteral("Marvek"));
  QCoreApplication::setApplicationName(QStringLiteral("tessavo-updater"));
  const std::string setting = tessavo::ReadLanguageSetting();
  const tessavo::Language system = tessavo::SystemLanguage();
  const tessavo::CommandLineOutcome commandLine =
      tessavo::ParseWindowCommandLine(arguments, tessavo::ChooseLanguage(std::nullopt, setting, system));
  if (!commandLine.run) {
    std::fputs(commandLine.out.toLocal8Bit().constData(), stdout);
    std::fputs(commandLine.err.toLocal8Bit().constData(), stderr);
    return commandLine.exitCode;
  }
  tessavo::CUpdaterApp app(argc, argv, started);
  return app.InitInstance(*commandLine.run,
                          tessavo::ChooseLanguage(commandLine.run->language, setting, system));
}
