// SPDX-License-Identifier: MIT
#include "app/qt/updater_app.h"

#include <QFile>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/backend_request.h"
#include "backends/window_command_line.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/updater_dlg.h"

namespace tessavo {
namespace {

std::unique_ptr<HidBackend> ChooseBackend(const QStringList& arguments) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    words.push_back(QFile::encodeName(arguments.at(i)).toStdString());
  }
  const BackendRequest request =
      WindowBackendRequest(words, [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      });
  std::string whyNot;
  return MakeBackend(request, whyNot);
}

}  // namespace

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
  hooks.Configure(options);
  CUpdaterDlg dialog(ChooseBackend(arguments()), options);
  hooks.Attach(dialog);
  // Its result does not matter: whichever way the dialog ended, the program ends with it.
  dialog.exec();
  return 0;
}

}  // namespace tessavo
