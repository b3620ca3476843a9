// tessavo-updater: the desktop window that loads an update file into a Tessavo console.

#include "app/qt/session_hooks.h"
#include "app/qt/updater_app.h"

int main(int argc, char** argv) {
  const auto started = tessavo::StartupClock::now();
  tessavo::CUpdaterApp app(argc, argv, started);
  return app.InitInstance();
}
