// SPDX-License-Identifier: MIT
#include "ui/qt/updater_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <string>
#include <utility>

#include "os/file/open_data_file.h"
#include "transfer/progress_units.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/display_text.h"
#include "ui/qt/focus_frame_style.h"
#include "ui/qt/folder_setting.h"
#include "ui/qt/localised_text.h"
#include "ui/qt/main_window_layout.h"
#include "ui/qt/stop_question.h"

namespace tessavo {
namespace {

template <typename Widget>
Widget* Place(Widget* widget, const char* id, const DluRect& where) {
  widget->setObjectName(QString::fromLatin1(id));
  // Where the template draws it, until the window's layout (main_window_layout.h) takes over.
  widget->setGeometry(DluToPixels(where));
  return widget;
}

// A static control: plain text only, so no console text is ever taken for markup.
QLabel* MakeStatic(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The log's "want return": Enter typed into it stays there, and so never presses the default button.
class KeepReturn final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

CUpdaterDlg::CUpdaterDlg(std::unique_ptr<HidBackend> backend, UpdaterDlgOptions options)
    : QDialog(nullptr),
      m_language(options.language),
      m_hIcon(AppIcon()),
      m_chooseDataFile(std::move(options.chooseDataFile)),
      m_backend(std::move(backend)),
      m_device(*m_backend, *this, options.device),
      m_record(options.recordFile ? std::optional<WindowRecord>(std::in_place, *options.recordFile, m_device)
                                  : std::nullopt),
      m_controller(m_device, *this) {
  m_controller.SetDataFileOpener(OpenDataFileSource);
  m_controller.SetAnswerTimeout(options.device.readTimeout);
  m_controller.SetLanguage(m_language);
  // A window of its own on the task bar, with a title and a close box, not minimizable, as its
  // template says; unlike the template it can be resized, so that it fits any screen at any scale.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(LocalisedText(m_language, idd_main::CAPTION));
  setFont(DialogFont());
  CreateControls();
  LayOutMainWindow(*this,
                   {m_exitButton, m_transferButton, m_connectionText, m_transferText, m_transferGroup,
                    m_logEdit, m_progress, m_errorGroup, m_errorList},
                   m_language);
  resize(StartSize(TemplateSize(!m_errorGroup->isHidden()), minimumSizeHint(), screen()->availableGeometry(),
                   FrameAllowance(*this)));
  AddAboutItem(options.aboutMenuText);

  connect(&m_connectTimer, &QTimer::timeout, this, [this] { m_controller.OnTimer(); });
  connect(m_transferButton, &QPushButton::clicked, this, [this] { m_controller.StartTransfer(); });
  connect(m_exitButton, &QPushButton::clicked, this, &QDialog::accept);
  m_device.Log().SetListener(
      [this](const std::string& line, std::size_t index) { ShowLogLine(line, index); });

  OnInitDialog();
}

CUpdaterDlg::~CUpdaterDlg() {
  // The device layer may still log while it shuts down; the list is no longer there to show it.
  m_device.Log().SetListener(nullptr);
}

void CUpdaterDlg::CreateControls() {
  using namespace idd_main;
  // Created in tab order, which Qt takes as the focus chain.
  m_exitButton = Place(new QPushButton(LocalisedText(m_language, IDOK_LABEL), this), "IDOK", IDOK);
  m_exitButton->setDefault(true);

  m_logEdit = Place(new QPlainTextEdit(this), "IDC_TRANSFER_LOG", IDC_TRANSFER_LOG);
  m_logEdit->setReadOnly(true);
  // Read-only and looking it: no caret, and selection with the mouse only.
  m_logEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_logEdit->setCursorWidth(0);
  // The template has a vertical scroll bar only: long lines wrap.
  m_logEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_logEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_logEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_logEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_logEdit->setUndoRedoEnabled(false);
  m_logEdit->installEventFilter(new KeepReturn(m_logEdit));

  m_connectionText = Place(MakeStatic(this), "IDC_CONNECTION_TEXT", IDC_CONNECTION_TEXT);

  m_progress = Place(new QProgressBar(this), "IDC_PROGRESS", IDC_PROGRESS);
  m_progress->setTextVisible(false);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);

  // Kept hidden and disabled: the transfer starts from the console's identification.
  m_transferButton = Place(new QPushButton(LocalisedText(m_language, IDC_TRANSFER_BUTTON_LABEL), this),
                           "IDC_TRANSFER_BUTTON", IDC_TRANSFER_BUTTON);
  m_transferButton->setEnabled(false);
  m_transferButton->hide();

  m_transferText = Place(MakeStatic(this), "IDC_TRANSFER_TEXT", IDC_TRANSFER_TEXT);

  // The diagnostic log is kept but not shown. Lines stay in logging order: the list never sorts.
  m_errorList = Place(new QListWidget(this), "IDC_ERROR_LIST", IDC_ERROR_LIST);
  m_errorList->setSortingEnabled(false);
  m_errorList->setUniformItemSizes(true);
  m_errorList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_errorList->hide();

  // Group boxes only frame the controls: they go below them, so they never take a click. The hidden
  // diagnostics are for the maker's own people and stay English, their label too (the catalogue
  // does not hold it, so it is shown as the template has it in every language).
  m_transferGroup = Place(new QGroupBox(LocalisedText(m_language, TRANSFER_STATUS_GROUP_LABEL), this),
                          "TRANSFER_STATUS_GROUP", TRANSFER_STATUS_GROUP);
  m_transferGroup->lower();
  m_errorGroup = Place(new QGroupBox(LocalisedText(m_language, ERROR_MESSAGES_GROUP_LABEL), this),
                       "ERROR_MESSAGES_GROUP", ERROR_MESSAGES_GROUP);
  m_errorGroup->lower();
  m_errorGroup->hide();

  // The two controls that take the focus show it whatever the application's style.
  auto* focusStyle = new FocusFrameStyle();
  focusStyle->setParent(this);
  m_exitButton->setStyle(focusStyle);
  m_logEdit->setStyle(focusStyle);
  m_exitButton->setFocus();
}

void CUpdaterDlg::AddAboutItem(const std::string& text) {
  // Linux windows have no system menu: the item goes into the dialog's context menu, with F1.
  if (text.empty()) {
    return;
  }
  m_aboutAction = new QAction(LocalisedText(m_language, text), this);
  m_aboutAction->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
  m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
  connect(m_aboutAction, &QAction::triggered, this, &CUpdaterDlg::OnAboutBox);
  addAction(m_aboutAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CUpdaterDlg::OnInitDialog() {
  setWindowIcon(m_hIcon);
  m_controller.Start();
}

void CUpdaterDlg::OnAboutBox() {
  CAboutDlg about(this, m_language);
  about.exec();
}

void CUpdaterDlg::ShowLogLine(const std::string& line, std::size_t /*index*/) {
  auto* item = new QListWidgetItem(ToDisplayText(line), m_errorList);
  // Scrolling a hidden list only costs layout time; a shown one follows its last line.
  if (m_errorList->isVisible()) {
    m_errorList->scrollToItem(item);
  }
}

bool CUpdaterDlg::PostDeviceReport(DeviceReport report) {
  // The report is queued by value and the GUI thread called to take it; the reader does not wait.
  if (!m_textBound.Admit(report)) {
    return false;
  }
  {
    const std::lock_guard lock(m_reportsMutex);
    m_reports.push_back(std::move(report));
  }
  if (QMetaObject::invokeMethod(this, "OnDeviceReport", Qt::QueuedConnection)) {
    return true;
  }
  const std::lock_guard lock(m_reportsMutex);
  m_textBound.Withdraw(m_reports.back());
  m_reports.pop_back();
  return false;
}

void CUpdaterDlg::OnDeviceReport() {
  DeviceReport report;
  {
    const std::lock_guard lock(m_reportsMutex);
    if (m_reports.empty()) {
      return;
    }
    report = std::move(m_reports.front());
    m_reports.pop_front();
  }
  if (const std::uint64_t dropped = m_textBound.Take(report); dropped > 0) {
    m_device.LogText(DroppedTextsLine(dropped));
  }
  m_controller.OnDeviceReport(report);
}

bool CUpdaterDlg::MayLeave() {
  return m_controller.MayLeave([this] { return AskToStopUpdate(this, m_language); });
}

void CUpdaterDlg::reject() {
  if (MayLeave()) {
    QDialog::reject();
  }
}

void CUpdaterDlg::closeEvent(QCloseEvent* event) {
  // Asked before anything is closed: a transfer going on under the question over a closed device
  // would end as gone, and the next search would wake the console in the middle of it.
  if (!MayLeave()) {
    event->ignore();
    return;
  }
  m_controller.OnClose();
  QDialog::closeEvent(event);
}

void CUpdaterDlg::ShowTexts(const DialogTexts& texts) {
  m_connectionText->setText(ToDisplayText(texts.connectionText));
  m_transferText->setText(ToDisplayText(texts.transferText));

  // Console texts are appended during a transfer: insert only what is new, so a long log is not
  // compared, converted or laid out again on every text.
  std::string_view part;
  switch (m_shownLog.Update(texts.transferLog, part)) {
    case ShownLog::Change::Appended: {
      QTextCursor end(m_logEdit->document());
      end.movePosition(QTextCursor::End);
      end.insertText(ToDisplayLines(part));
      break;
    }
    case ShownLog::Change::Replaced:
      m_logEdit->setPlainText(ToDisplayLines(part));
      break;
    case ShownLog::Change::None:
      break;
  }
  emit textsShown();
}

void CUpdaterDlg::RepaintNow() {
  // Paints what is pending now rather than when the event loop comes round to it.
  if (isVisible()) {
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
  }
}

void CUpdaterDlg::InvalidateLog() {
  m_logEdit->viewport()->update();
}

void CUpdaterDlg::ScrollLogToEnd() {
  m_logEdit->moveCursor(QTextCursor::End);
  m_logEdit->ensureCursorVisible();
}

void CUpdaterDlg::EnableExit(bool enabled) {
  // Disabled, "EXIT" hands the focus to the log, where Enter does nothing: when it is enabled again
  // it takes the focus back, so that Enter ends the window as the README says, unless the user has
  // moved the focus elsewhere meanwhile.
  if (!enabled && (m_exitButton->hasFocus() || focusWidget() == m_exitButton)) {
    m_logEdit->setFocus();
    m_exitGaveFocus = true;
  }
  m_exitButton->setEnabled(enabled);
  if (enabled && m_exitGaveFocus) {
    m_exitGaveFocus = false;
    QWidget* now = focusWidget();
    if (now == nullptr || now == m_logEdit) {
      m_exitButton->setFocus();
    }
  }
}

void CUpdaterDlg::EnableControl(ControlId id, Enable enable) {
  const bool enabled = enable == Enable::Yes;
  switch (id) {
    case ControlId::Exit:
      EnableExit(enabled);
      return;
    case ControlId::TransferButton:
      m_transferButton->setEnabled(enabled);
      return;
  }
}

void CUpdaterDlg::SetProgressRange(std::uint32_t maximum) {
  // A range of 0 to 0 would make Qt's bar a busy indicator; an empty file shows an empty bar instead.
  m_progress->setRange(0, std::max(ToProgressUnits(maximum), 1));
}

void CUpdaterDlg::SetProgressPos(std::uint32_t position) {
  // The position is an estimate that may run ahead of the file; like the system's progress control,
  // the bar stops at its end (Qt would ignore a value outside the range instead).
  m_progress->setValue(std::min(ToProgressUnits(position), m_progress->maximum()));
}

void CUpdaterDlg::SetTimer() {
  m_connectTimer.start(CONNECT_TIMER_PERIOD_MS);
}

void CUpdaterDlg::KillTimer() {
  m_connectTimer.stop();
}

std::optional<std::string> CUpdaterDlg::ChooseDataFile(const std::string& initialFolder) {
  // The file a console's last update did not complete with is offered once, for that console.
  const DataFileStart start{initialFolder, std::exchange(m_startFile, std::nullopt)};
  const std::optional<std::string> chosen = m_chooseDataFile ? m_chooseDataFile(this, start) : std::nullopt;
  if (m_record) {
    m_record->FileChosen(chosen);
  }
  return chosen;
}

void CUpdaterDlg::OnFileChecked(const CheckResult& result) {
  if (m_record) {
    m_record->FileChecked(result);
  }
}

void CUpdaterDlg::OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) {
  if (m_record) {
    m_record->ReportSent(reportsSent, payloadBytesSent);
  }
}

void CUpdaterDlg::OnTransferEnded(TransferOutcome outcome, std::string_view reason) {
  if (m_record) {
    m_record->TransferEnded(outcome, reason);
  }
}

std::string CUpdaterDlg::ReadFolderSetting() {
  return ReadDataFolderSetting();
}

void CUpdaterDlg::WriteFolderSetting(const std::string& folder) {
  WriteDataFolderSetting(folder);
}

void CUpdaterDlg::PostIdentified() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Only an identification in time starts a transfer, and with it this console's record.
        if (m_record && UpdateController::IdentificationInTime()) {
          m_record->Identified(m_controller.Model());
          m_startFile.reset();
          if (std::optional<WindowRecord::UpdateAgain> again = m_record->UpdateNeededAgain()) {
            m_controller.AddUpdateNeededAgain(again->last);
            m_startFile = std::move(again->file);
          }
        }
        m_controller.OnDeviceIdentified();
      },
      Qt::QueuedConnection);
}

}  // namespace tessavo
