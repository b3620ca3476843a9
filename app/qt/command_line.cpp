// SPDX-License-Identifier: MIT
#include "app/qt/command_line.h"

#include <QFile>
#include <QtGlobal>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {

CommandLineOutcome ParseWindowCommandLine(const QStringList& arguments, Language shownIn) {
  // Paths as the file system spells them, everything else as UTF-8 (the model text, a text to send).
  std::vector<std::string> words;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    words.push_back(QFile::encodeName(arguments[i]).toStdString());
  }
  WindowCommandLineOutcome read = ReadWindowCommandLine(
      words,
      [](const char* name) -> std::optional<std::string> {
        if (!qEnvironmentVariableIsSet(name)) {
          return std::nullopt;
        }
        return qgetenv(name).toStdString();
      },
      shownIn);
  CommandLineOutcome outcome;
  outcome.run = std::move(read.run);
  outcome.exitCode = read.exitCode;
  outcome.out = QString::fromStdString(read.out);
  outcome.err = QString::fromStdString(read.err);
  return outcome;
}

}  // namespace tessavo
