// SPDX-License-Identifier: MIT
#include "app/qt/updater_app.h"
#include "transfer/ui_text.h"

#include <cstdio>
#include <string>

#include "backend_choice/backend_request.h"
#include "transfer/text_catalogue.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/translators.h"
#include "ui/qt/updater_dlg.h"
#include "ui/qt/window_record_file.h"

namespace tessavo {

CUpdaterApp::CUpdaterApp(int& argc, char** argv, StartupClock::time_point started)
    : QApplication(argc, argv), m_started(started) {}

int CUpdaterApp::InitInstance(const WindowCommandLine& commandLine, Language language) {
  // The settings live under the organisation and the application's name, which Qt takes from the
  // executable when it is not set.
  setOrganizationName(QStringLiteral("Marvek"));
  setDesktopFileName(QStringLiteral("tessavo-updater"));
  setWindowIcon(AppIcon());
  if (!InstallTranslators(*this, language)) {
    std::fputs(
        (Localise(language, UiText("tessavo-updater: the built-in German texts are missing")) + "\n").c_str(),
        stderr);
  }

  SessionHooks hooks(arguments(), m_started);
  UpdaterDlgOptions options;
  options.recordFile = WindowRecordFile();
  options.language = language;
  hooks.Configure(options);
  std::string whyNot;
  std::unique_ptr<HidBackend> backend = MakeBackend(WindowBackendRequest(commandLine), whyNot);
  if (!backend) {
    // A bus folder that is not there: the window would only ever search it in vain.
    std::fprintf(stderr, "tessavo-updater: %s\n", Localise(language, whyNot).c_str());
    return 2;
  }
  CUpdaterDlg dialog(std::move(backend), options);
  hooks.Attach(dialog);
  // Its result does not matter: whichever way the dialog ended, the program ends with it.
  dialog.exec();
  return 0;
}

}  // namespace tessavo
