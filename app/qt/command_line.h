// SPDX-License-Identifier: MIT
#pragma once

// The Qt window's command line, read by the reader both windows share: Qt's words turned into plain
// ones, its answers into Qt's strings.

#include <QString>
#include <QStringList>
#include <optional>

#include "backend_choice/window_command_line.h"

namespace tessavo {

struct CommandLineOutcome {
  std::optional<WindowCommandLine> run;  // nothing: the program ends with exitCode
  int exitCode = 0;
  QString out;  // for stdout (the help, the version)
  QString err;  // for stderr (what was wrong)
};

// `arguments` as QCoreApplication::arguments() has them, the program first; the help and refusals in
// the language --language names, else in `shownIn`.
CommandLineOutcome ParseWindowCommandLine(const QStringList& arguments, Language shownIn);

}  // namespace tessavo
