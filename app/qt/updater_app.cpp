// SPDX-License-Identifier: MIT
#include "app/qt/updater_app.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/backend_request.h"
#include "backends/window_command_line.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/updater_dlg.h"
#include "ui/qt/window_record.h"

namespace tessavo {
namespace {

std::unique_ptr<HidBackend> ChooseBackend(const QStringList& arguments, std::string& whyNot) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    words.push_back(QFile::encodeName(arguments.at(i)).toStdString());
  }
  const BackendRequest request =
      WindowBackendRequest(words, [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      });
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
  options.recordFile = WindowRecordFile();
  hooks.Configure(options);
  std::string whyNot;
  std::unique_ptr<HidBackend> backend = ChooseBackend(arguments(), whyNot);
  if (!backend) {
    // A bus folder that is not there: the window would only ever search it in vain.
    std::fprintf(stderr, "tessavo-updater: %s\n", whyNot.c_str());
    return 2;
  }
  CUpdaterDlg dialog(std::move(backend), options);
  hooks.Attach(dialog);
  // Its result does not matter: whichever way the dialog ended, the program ends with it.
  dialog.exec();
  return 0;
}

}  // namespace tessavo
