// SPDX-License-Identifier: MIT
// The main dialog as the user meets it: its controls, the about box, and whole updates against the
// simulated console, driven from outside the window.

#include <windows.h>

#include <commctrl.h>

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/srecord_generator.h"
#include "tests/win32/updater_dialog_fixture.h"
#include "tests/win32/window_probe.h"
#include "ui/win32/resource.h"

namespace tessavo::win32::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* SEARCH_TEXT = "Please Hold Down Fixture Selection Key 8 and switch on Marvek Tessavo";

struct ExpectedControl {
  int id;
  std::string className;
  std::string text;
  bool visible;
};

std::string ListBoxLine(HWND list, int index) {
  const auto length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  std::string line(static_cast<std::size_t>(length), '\0');
  ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
  return line;
}

std::wstring MenuItemText(HMENU menu, int position) {
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

TEST_F(UpdaterDialogTest, ShowsTheTemplatesControlsInTabOrder) {
  // No console turns up: the window stays in its search.
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  ASSERT_TRUE(WaitUntil([this] { return ItemText(IDC_CONNECTION_TEXT) == SEARCH_TEXT; }));

  const std::vector<ExpectedControl> expected = {
      {IDOK, "Button", "EXIT", true},
      {IDC_TRANSFER_LOG, "Edit", "", true},
      {IDC_CONNECTION_TEXT, "Static", SEARCH_TEXT, true},
      {IDC_PROGRESS, "msctls_progress32", "Progress1", true},
      {IDC_TRANSFER_BUTTON, "Button", "Transfer Data", false},
      {IDC_TRANSFER_TEXT, "Static", "", true},
      {IDC_ERROR_LIST, "ListBox", "", false},
      {IDC_STATIC, "Button", "Tessavo Transfer Status", true},
      {IDC_STATIC, "Button", "Windows Error Messages", false},
  };
  const std::vector<ChildWindow> children = Children(m_window);
  ASSERT_EQ(children.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i) + ": " + expected[i].text);
    EXPECT_EQ(children[i].id, expected[i].id);
    EXPECT_STRCASEEQ(children[i].className.c_str(), expected[i].className.c_str());
    EXPECT_EQ(children[i].text, expected[i].text);
    EXPECT_EQ(children[i].visible, expected[i].visible);
  }
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_TRANSFER_BUTTON)));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_NE(::SendMessageA(m_window, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageA(m_window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(UpdaterDialogTest, SystemMenuEndsWithTheAboutItem) {
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  const HMENU menu = ::GetSystemMenu(m_window, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = ::GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(::GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
  EXPECT_EQ(MenuItemText(menu, count - 1), L"&About Marvek TESSAVO Updater");
}

std::wstring WideText(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

// In German the dialogs' texts and the controller's are German, the about item and box what the
// maker's own resources say.
TEST_F(UpdaterDialogTest, InGerman) {
  m_language = Language::German;
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  ASSERT_TRUE(WaitUntil([this] {
    return WideText(Item(IDC_CONNECTION_TEXT)) ==
           L"Bitte Fixture-Selection-Taste 8 gedr\u00fcckt halten und Marvek Tessavo einschalten";
  }));
  EXPECT_EQ(WideText(Item(IDOK)), L"BEENDEN");
  EXPECT_EQ(WideText(m_window), L"Marvek TESSAVO Updater 1.1");
  bool groupInGerman = false;
  for (const ChildWindow& child : Children(m_window)) {
    groupInGerman = groupInGerman || WideText(child.window) == L"Tessavo-\u00dcbertragungsstatus";
  }
  EXPECT_TRUE(groupInGerman);
  const HMENU menu = ::GetSystemMenu(m_window, FALSE);
  EXPECT_EQ(MenuItemText(menu, ::GetMenuItemCount(menu) - 1), L"Inf&o \u00fcber Marvek TESSAVO Updater");

  ::PostMessageA(m_window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  const HWND about = WaitForOwnedDialog(m_window);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(WideText(about), L"Info \u00fcber Marvek TESSAVO Updater");
  bool saysWhatItDoes = false;
  for (const ChildWindow& child : Children(about)) {
    saysWhatItDoes = saysWhatItDoes || WideText(child.window) == L"L\u00e4dt Updates in Tessavo-Pulte";
  }
  EXPECT_TRUE(saysWhatItDoes);
  ::PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(WaitUntil([about] { return !::IsWindow(about); }));
}

TEST_F(UpdaterDialogTest, AboutCommandOpensTheAboutBoxWhateverItsLowFourBits) {
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  for (const WPARAM command : {WPARAM{IDM_ABOUTBOX}, WPARAM{IDM_ABOUTBOX | 0x000F}}) {
    SCOPED_TRACE("command " + std::to_string(command));
    ::PostMessageA(m_window, WM_SYSCOMMAND, command, 0);
    const HWND about = WaitForOwnedDialog(m_window);
    ASSERT_NE(about, nullptr);
    wchar_t caption[64] = {};
    ::GetWindowTextW(about, caption, 64);
    EXPECT_STREQ(caption, L"About Marvek TESSAVO Updater");
    EXPECT_EQ(WindowText(::GetDlgItem(about, IDOK)), "OK");
    bool namesTheVersion = false;
    for (const ChildWindow& child : Children(about)) {
      namesTheVersion = namesTheVersion || child.text == "Velquor Version 1.1";
    }
    EXPECT_TRUE(namesTheVersion);

    ::PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(WaitUntil([about] { return !::IsWindow(about); }));
  }
  EXPECT_TRUE(::IsWindowVisible(m_window));
}

// Enter typed into the log stays there: the Escape after it ends the dialog, as cancelled.
TEST_F(UpdaterDialogTest, EnterInTheLogDoesNotEndTheDialog) {
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  ::PostMessageA(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_TRANSFER_LOG)), TRUE);
  ASSERT_TRUE(WaitUntil([this] { return FocusedControl() == Item(IDC_TRANSFER_LOG); }));
  PressKey(VK_RETURN);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(WaitForEnd(), std::optional<INT_PTR>(IDCANCEL));
}

// A long line in the log wraps within the control: its end, where a refusal names the line and the
// reason, stays in sight, and the scroll bar is there for what does not fit.
TEST_F(UpdaterDialogTest, LongLogLinesWrap) {
  ASSERT_NO_FATAL_FAILURE(StartDialog({.appearDelay = 10min}));
  const HWND log = Item(IDC_TRANSFER_LOG);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrA(log, GWL_STYLE));
  EXPECT_EQ(style & ES_MULTILINE, DWORD{ES_MULTILINE});
  EXPECT_EQ(style & ES_AUTOHSCROLL, DWORD{0});
  EXPECT_EQ(style & WS_HSCROLL, DWORD{0});
  EXPECT_EQ(style & WS_VSCROLL, DWORD{WS_VSCROLL});

  const std::string line =
      "C:\\Users\\Techniker\\Documents\\Marvek Tessavo\\Updates from the Marvek service "
      "portal\\2026-11\\tessavo-console-firmware-release.dat: line 1287: checksum mismatch "
      "(expected 9B, got FF)";
  ::SendMessageA(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
  EXPECT_GT(::SendMessageA(log, EM_GETLINECOUNT, 0, 0), 1);
  // The last character is drawn inside the control, not beyond its right edge.
  RECT client{};
  ::GetClientRect(log, &client);
  const LRESULT end = ::SendMessageA(log, EM_POSFROMCHAR, static_cast<WPARAM>(line.size() - 1), 0);
  const int x = static_cast<short>(LOWORD(end));
  EXPECT_GE(x, 0);
  EXPECT_LT(x, client.right);
}

// The keys that end the dialog work after a transfer without a click: the focus left "EXIT" before it
// was disabled and came back with it (the question during a transfer: UpdaterDialogLeaveTest).
struct KeyCase {
  std::string name;
  WPARAM key;
  INT_PTR result;
};

void PrintTo(const KeyCase& keyCase, std::ostream* out) {
  *out << keyCase.name;
}

class UpdaterDialogKeyTest : public UpdaterDialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(UpdaterDialogKeyTest, EndsTheDialog) {
  const KeyCase& keyCase = GetParam();
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 400;
  const TemporaryDataFile file(test_support::SRecordFileText(fileOptions));
  sim::SimOptions console;
  console.appearDelay = 300ms;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer completed"; }))
      << ItemText(IDC_TRANSFER_LOG);
  EXPECT_TRUE(WaitUntil([this] { return FocusedControl() == Item(IDOK); }));
  // The bar is full at completion: it runs over as many steps as the file's shape makes reports.
  const auto reports = static_cast<LRESULT>(test_support::ReportsForFile(fileOptions.dataRecords));
  EXPECT_EQ(::SendMessageA(Item(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), reports);
  EXPECT_EQ(::SendMessageA(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0), reports);
  PressKey(keyCase.key);
  EXPECT_EQ(WaitForEnd(), std::optional<INT_PTR>(keyCase.result));
}

INSTANTIATE_TEST_SUITE_P(Keys, UpdaterDialogKeyTest,
                         ::testing::Values(KeyCase{"EscapeAfterTheTransfer", VK_ESCAPE, IDCANCEL},
                                           KeyCase{"EnterAfterTheTransfer", VK_RETURN, IDOK}),
                         [](const ::testing::TestParamInfo<KeyCase>& testCase) {
                           return testCase.param.name;
                         });

// The lines of the diagnostic list that say a report was written.
int WritesLogged(HWND errorList) {
  int writes = 0;
  const auto count = static_cast<int>(::SendMessageA(errorList, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    writes += ListBoxLine(errorList, i).starts_with("WriteFile: ") ? 1 : 0;
  }
  return writes;
}

// Leaving the window during a transfer: by Escape, or by its close box (Alt+F4 is the same close).
struct LeaveCase {
  std::string name;
  bool closeBox;
};

void PrintTo(const LeaveCase& leaveCase, std::ostream* out) {
  *out << leaveCase.name;
}

class UpdaterDialogLeaveTest : public UpdaterDialogTest, public ::testing::WithParamInterface<LeaveCase> {
 protected:
  void Leave() const {
    if (GetParam().closeBox) {
      ::PostMessageA(m_window, WM_CLOSE, 0, 0);
    } else {
      PressKey(VK_ESCAPE);
    }
  }
  // The question that leaving asks; it is looked at, and nothing goes out while it is open.
  HWND Question() {
    const HWND question = WaitForOwnedDialog(m_window);
    if (question == nullptr) {
      ADD_FAILURE() << "no question";
      return nullptr;
    }
    EXPECT_EQ(WindowText(question), MAIN_CAPTION);
    EXPECT_EQ(WindowText(::GetDlgItem(question, IDC_QUESTION_TEXT)),
              "Stop the update? The console will then need the update again.");
    EXPECT_EQ(WindowText(::GetDlgItem(question, IDC_STOP)), "Stop");
    EXPECT_EQ(WindowText(::GetDlgItem(question, IDCANCEL)), "Continue");
    const auto defaultId = ::SendMessageA(question, DM_GETDEFID, 0, 0);
    EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
    EXPECT_EQ(LOWORD(defaultId), IDCANCEL);
    // The console answers within its 100 ms: a transfer that went on would write meanwhile.
    const int writes = WritesLogged(Item(IDC_ERROR_LIST));
    ::Sleep(600);
    EXPECT_EQ(WritesLogged(Item(IDC_ERROR_LIST)), writes) << "reports went out while the user was asked";
    return question;
  }
};

// Leaving during a transfer asks first. "Continue" (Escape in the question) goes on with the
// transfer; "Stop" ends it as cancelled, shows the abort with its hint and sends nothing more; the
// window stays until it is left again, which asks nothing. "Transfer completed" never shows.
TEST_P(UpdaterDialogLeaveTest, AsksFirstThenContinuesOrStops) {
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 1000;
  const TemporaryDataFile file(test_support::SRecordFileText(fileOptions));
  sim::SimOptions console;
  console.appearDelay = 300ms;
  console.latency = 100ms;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  const HWND progress = Item(IDC_PROGRESS);
  ASSERT_TRUE(WaitUntil([&] { return ::SendMessageA(progress, PBM_GETPOS, 0, 0) >= 2; }))
      << ItemText(IDC_TRANSFER_TEXT) << "\n"
      << ItemText(IDC_TRANSFER_LOG);
  ASSERT_EQ(ItemText(IDC_TRANSFER_TEXT), "Transfer in Progress...");
  ASSERT_TRUE(WaitUntil([this] { return FocusedControl() == Item(IDC_TRANSFER_LOG); }));

  Leave();
  HWND question = Question();
  ASSERT_NE(question, nullptr);
  const auto atQuestion = ::SendMessageA(progress, PBM_GETPOS, 0, 0);
  ::PostMessageA(question, WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_TRUE(WaitUntil([question] { return !::IsWindow(question); }));
  // Asked once: the window stays, and the transfer goes on.
  EXPECT_EQ(WaitForOwnedDialog(m_window, 500ms), nullptr);
  EXPECT_TRUE(::IsWindow(m_window));
  EXPECT_TRUE(WaitUntil([&] { return ::SendMessageA(progress, PBM_GETPOS, 0, 0) > atQuestion + 1; }));
  EXPECT_EQ(ItemText(IDC_TRANSFER_TEXT), "Transfer in Progress...");

  ASSERT_TRUE(WaitUntil([this] { return FocusedControl() != nullptr; }));
  ASSERT_EQ(ItemText(IDC_TRANSFER_TEXT), "Transfer in Progress...");
  Leave();
  question = Question();
  ASSERT_NE(question, nullptr);
  const std::size_t reportsAtStop = m_console->Record().outputReports.size();
  ::PostMessageA(question, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(question, IDC_STOP)));
  // The window stays with the outcome and what to do next, "EXIT" enabled; leaving again asks nothing.
  ASSERT_TRUE(WaitUntil([this] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer aborted"; }))
      << ItemText(IDC_TRANSFER_TEXT);
  EXPECT_TRUE(::IsWindow(m_window));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_EQ(m_console->Record().outputReports.size(), reportsAtStop);
  Leave();
  EXPECT_EQ(WaitForEnd(), std::optional<INT_PTR>(IDCANCEL));

  ASSERT_TRUE(TextsAtEnd().has_value());
  EXPECT_EQ(TextsAtEnd()->transferText, "Transfer aborted");
  EXPECT_THAT(TextsAtEnd()->transferLog,
              ::testing::EndsWith("Stopped by the user\r\nSwitch the console off. To try again, end the "
                                  "updater and start it again.\r\n"));
  ::Sleep(500);
  EXPECT_EQ(m_console->Record().outputReports.size(), reportsAtStop);
  EXPECT_FALSE(m_console->Record().transferFinished);
}

INSTANTIATE_TEST_SUITE_P(Ways, UpdaterDialogLeaveTest,
                         ::testing::Values(LeaveCase{"Escape", false}, LeaveCase{"CloseBox", true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& testCase) {
                           return testCase.param.name;
                         });

// After an abort the window waits for "EXIT" and starts nothing new, but its connection line stays
// true: a console switched off is said to be gone, and nothing is written meanwhile.
TEST_F(UpdaterDialogTest, AfterAnAbortTheConnectionLineFollowsTheConsole) {
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 200;
  const TemporaryDataFile file(test_support::SRecordFileText(fileOptions));
  sim::SimOptions console;
  console.appearDelay = 300ms;
  console.errorAt = 3;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  ASSERT_TRUE(WaitUntil([this] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer aborted"; }))
      << ItemText(IDC_TRANSFER_TEXT);
  EXPECT_EQ(ItemText(IDC_CONNECTION_TEXT), "Marvek Tessavo connected");
  const std::size_t reports = m_console->Record().outputReports.size();

  m_console->Unplug();
  ASSERT_TRUE(WaitUntil([this] { return ItemText(IDC_CONNECTION_TEXT) == "Marvek Tessavo disconnected"; }))
      << ItemText(IDC_CONNECTION_TEXT);
  // Longer than the console is given to name itself: no new cycle starts while "EXIT" is waited for.
  ::Sleep(1500);
  EXPECT_EQ(ItemText(IDC_CONNECTION_TEXT), "Marvek Tessavo disconnected");
  EXPECT_EQ(ItemText(IDC_TRANSFER_TEXT), "Transfer aborted");
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_EQ(m_console->Record().outputReports.size(), reports);
  EXPECT_EQ(CloseDialog(), IDCANCEL);
}

// A console that names itself too late is given up with one line in the log that says why and
// what to do; nothing is sent to it but the wake-up.
TEST_F(UpdaterDialogTest, AConsoleThatNamesItselfTooLateIsToldWhy) {
  sim::SimOptions console;
  console.appearDelay = 300ms;
  // Far past the few ticks it is given, also when a loaded machine delays them.
  console.identifyDelay = 5000ms;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  const std::string told = "The console did not name itself in time: switch it off and on again";
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_LOG).find(told) != std::string::npos; }))
      << ItemText(IDC_TRANSFER_LOG);
  EXPECT_EQ(ItemText(IDC_CONNECTION_TEXT), "Please Switch Off Tessavo");
  const std::string log = ItemText(IDC_TRANSFER_LOG);
  EXPECT_EQ(log.find(told), log.rfind(told));
  EXPECT_EQ(m_console->Record().outputReports.size(), 1U);
  EXPECT_EQ(CloseDialog(), IDCANCEL);
}

// One whole update through the window, for a console that behaves as the case says.
struct UpdateCase {
  std::string name;
  sim::SimOptions console;
  std::string transferText;
  std::string logMentions;  // besides the identification at its start
  bool consoleAcceptsEverything;
};

// Test names and failure messages show the case by its name.
void PrintTo(const UpdateCase& update, std::ostream* out) {
  *out << update.name;
}

class UpdaterDialogUpdateTest : public UpdaterDialogTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdaterDialogUpdateTest, RunsTheUpdateToItsEnd) {
  const UpdateCase& update = GetParam();
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 200;
  const std::string fileText = test_support::SRecordFileText(fileOptions);
  const TemporaryDataFile file(fileText);

  sim::SimOptions console = update.console;
  // The console is switched on once the window searches for it.
  console.appearDelay = 300ms;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT) == update.transferText; }))
      << "transfer line: " << ItemText(IDC_TRANSFER_TEXT) << "\nlog: " << ItemText(IDC_TRANSFER_LOG);

  const std::string log = ItemText(IDC_TRANSFER_LOG);
  EXPECT_THAT(log, StartsWith(console.modelText + "\r\n"));
  EXPECT_THAT(log, HasSubstr(update.logMentions));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_GT(::SendMessageA(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);

  if (update.consoleAcceptsEverything) {
    EXPECT_TRUE(m_console->WaitUntilDone(GENEROUS));
    EXPECT_EQ(m_console->Record().acceptedLines, LinesOf(fileText));
  } else {
    EXPECT_FALSE(m_console->Record().transferFinished);
  }

  // The diagnostic list was kept, hidden, in the order of the calls.
  const HWND errorList = Item(IDC_ERROR_LIST);
  ASSERT_GT(::SendMessageA(errorList, LB_GETCOUNT, 0, 0), 4);
  EXPECT_THAT(ListBoxLine(errorList, 0), StartsWith("HidD_GetPreparsedData: "));
  EXPECT_THAT(ListBoxLine(errorList, 1), StartsWith("HidP_GetCaps: "));
  EXPECT_EQ(::SendMessageA(errorList, LB_GETCURSEL, 0, 0), LB_ERR);

  // The folder read before the file dialog (the default, on this first use) is the one remembered.
  char folder[MAX_PATH] = {};
  DWORD size = sizeof(folder);
  ASSERT_EQ(
      ::RegGetValueA(HKEY_CURRENT_USER, SettingsKey().c_str(), "Path", RRF_RT_REG_SZ, nullptr, folder, &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(folder, "C:\\Marvek\\");

  EXPECT_EQ(CloseDialog(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, UpdaterDialogUpdateTest,
    ::testing::Values(
        UpdateCase{"Typical", {}, "Transfer completed", "", true},
        UpdateCase{"RepeatRequests", {.repeatEvery = 2}, "Transfer completed", "REPEAT\r\n", true},
        UpdateCase{"ConsoleError",
                   {.errorAt = 3},
                   "Transfer aborted",
                   "ERROR\r\nSwitch the console off. To try again, end the updater and start it again.\r\n",
                   false}),
    [](const ::testing::TestParamInfo<UpdateCase>& testCase) { return testCase.param.name; });

// A console that falls silent: within 5 s the transfer line says that the window waits for it,
// counting towards the answer time-out, while "EXIT" stays disabled.
TEST_F(UpdaterDialogTest, ASilentConsoleIsShownWaitedFor) {
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 200;
  const TemporaryDataFile file(test_support::SRecordFileText(fileOptions));
  sim::SimOptions console;
  console.appearDelay = 300ms;
  console.silentAt = 3;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  const std::string cue = "Transfer in Progress... Waiting for the console: ";
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT).starts_with(cue); }))
      << ItemText(IDC_TRANSFER_TEXT);
  const std::string shown = ItemText(IDC_TRANSFER_TEXT);
  EXPECT_THAT(shown, ::testing::EndsWith(" s of 60 s"));
  EXPECT_LE(std::stoi(shown.substr(cue.size())), 10) << shown;
  EXPECT_FALSE(::IsWindowEnabled(Item(IDOK)));
}

// A flood of console texts during a transfer: each is appended to what the log shows, so the log
// ends exactly as the controller wrote it.
TEST_F(UpdaterDialogTest, AFloodOfTextsLeavesTheLogExact) {
  test_support::SRecordFileOptions fileOptions;
  fileOptions.dataRecords = 20;
  const TemporaryDataFile file(test_support::SRecordFileText(fileOptions));

  constexpr unsigned TEXTS = 300;
  sim::SimOptions console;
  console.appearDelay = 300ms;
  console.textAt = 1;
  console.text = "Erasing 42";
  console.textTimes = TEXTS;
  ASSERT_NO_FATAL_FAILURE(StartDialog(console));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer completed"; }))
      << "transfer line: " << ItemText(IDC_TRANSFER_TEXT);

  std::string flood;
  for (unsigned i = 0; i < TEXTS; ++i) {
    flood += console.text;
  }
  const std::string log = ItemText(IDC_TRANSFER_LOG);
  const std::string start = console.modelText + "\r\n" + flood;
  EXPECT_EQ(log.substr(0, start.size()), start);
  EXPECT_EQ(log.find(console.text, start.size()), std::string::npos) << log.substr(start.size());
  EXPECT_EQ(CloseDialog(), IDCANCEL);
}

}  // namespace
}  // namespace tessavo::win32::test
