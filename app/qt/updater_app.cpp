// SPDX-License-Identifier: MIT
#include "app/qt/updater_app.h"

#include "backends/qt_backend_choice.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/updater_dlg.h"
#include "ui/qt/window_record.h"

namespace tessavo {

CUpdaterApp::CUpdaterApp(int& argc, char** argv, StartupClock::time_point started)
    : QApplication(argc, argv), m_started(started) {}

int CUpdaterApp::InitInstance() {
  // The settings live under the organisation and the application's name, which Qt takes from the
  // executable when it is not set.
  setOrganizationName(QStringLiteral("Marvek"));
  setDesktopFileName(QStringLiteral("tessavo-updater"));
  setWindowIcon(AppIcon());

  SessionHooks hooks(arguments(), m_started);
  UpdaterDlgOptions options;
  options.recordFile = WindowRecordFile();
  hooks.Configure(options);
  CUpdaterDlg dialog(ChooseBackend(arguments()), options);
  hooks.Attach(dialog);
  // Its result does not matter: whichever way the dialog ended, the program ends with it.
  dialog.exec();
  return 0;
}

}  // namespace tessavo
