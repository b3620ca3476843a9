// SPDX-License-Identifier: MIT
#include "ui/win32/updater_app.h"

#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "backend_choice/backend_request.h"
#include "backend_choice/window_command_line.h"
#include "os/system_language.h"
#include "os/win32/wide_text.h"
#include "transfer/language_choice.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"
#include "ui/win32/command_line_answer.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/window_record_file.h"

namespace tessavo::win32 {
namespace {

// The words after the program's name, split and unquoted as every Windows program splits them
// ("--sim-model "Marvek TESSAVO Z9"" is two words).
std::vector<std::string> Words() {
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> words;
  if (split == nullptr) {
    return words;
  }
  for (int i = 1; i < count; ++i) {
    words.push_back(Utf8FromWide(split[i]));
  }
  ::LocalFree(split);
  return words;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::string value(size, '\0');
  const DWORD length = ::GetEnvironmentVariableA(name, value.data(), size);
  if (length == 0 || length >= size) {
    return std::nullopt;
  }
  value.resize(length);
  return value;
}

}  // namespace

BOOL CUpdaterApp::InitInstance() {
  // The settings first, so that the language setting chooses the language of --help too.
  SetRegistryKey(REGISTRY_COMPANY);
  const std::string setting = GetProfileString(SETTINGS_SECTION, SETTINGS_LANGUAGE_ENTRY, "");
  const Language system = SystemLanguage();
  // Before any window: --help and a wrong option open none.
  const WindowCommandLineOutcome commandLine =
      ReadWindowCommandLine(Words(), EnvironmentValue, ChooseLanguage(std::nullopt, setting, system));
  if (!commandLine.run) {
    ShowCommandLineAnswer(commandLine.out, commandLine.err);
    m_exitCode = commandLine.exitCode;
    return FALSE;
  }
  const Language language = ChooseLanguage(commandLine.run->language, setting, system);
  if (commandLine.run->measureStartup) {
    ShowCommandLineAnswer(
        {}, "tessavo-updater: " +
                Localise(language, UiText("--measure-startup: this window does not measure its start-up")) +
                "\n" + Localise(language, UiText("Run with --help for the options.")) + "\n");
    m_exitCode = EXIT_USAGE;
    return FALSE;
  }
  std::string whyNot;
  std::unique_ptr<HidBackend> backend = MakeBackend(WindowBackendRequest(*commandLine.run), whyNot);
  if (!backend) {
    // A bus asked for where there is none: the window would only ever search in vain.
    ShowCommandLineAnswer({}, "tessavo-updater: " + Localise(language, whyNot) + "\n");
    m_exitCode = EXIT_USAGE;
    return FALSE;
  }

  // The progress bar is a common control; its window class exists only once registered.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);

  CUpdaterDlg dialog(std::move(backend), nullptr, WindowRecordFile(), language);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has ended, and with it the application.
  return FALSE;
}

}  // namespace tessavo::win32
