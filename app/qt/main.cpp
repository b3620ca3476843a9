// SPDX-License-Identifier: MIT
// tessavo-updater: the desktop window that loads an update file into a Tessavo console.

#include <cstdio>
#include <cstring>

#include "app/qt/session_hooks.h"
#include "app/qt/updater_app.h"

int main(int argc, char** argv) {
  const auto started = tessavo::StartupClock::now();
  // The version is answered before the window library starts, so that it needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tessavo-updater %s\n", TESSAVO_VERSION);
      return 0;
    }
  }
  QCoreApplication::setApplicationVersion(QStringLiteral(TESSAVO_VERSION));
  tessavo::CUpdaterApp app(argc, argv, started);
  return app.InitInstance();
}
