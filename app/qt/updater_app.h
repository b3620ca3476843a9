// SPDX-License-Identifier: MIT
#pragma once

// The application object: names the settings' owner, runs the main dialog modally, and ends the
// program when the dialog ends.

#include <QApplication>

#include "app/qt/command_line.h"
#include "app/qt/session_hooks.h"

namespace tessavo {

class CUpdaterApp final : public QApplication {
 public:
  CUpdaterApp(int& argc, char** argv, StartupClock::time_point started);

  // The whole run in `language`; returns the program's exit code.
  int InitInstance(const WindowCommandLine& commandLine, Language language);

 private:
  StartupClock::time_point m_started;
};

}  // namespace tessavo
