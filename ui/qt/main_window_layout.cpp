// SPDX-License-Identifier: MIT
#include "ui/qt/main_window_layout.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <string_view>

#include "transfer/update_controller.h"
#include "ui/qt/dialog_templates.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/localised_text.h"

namespace tessavo {
namespace {

using namespace idd_main;

constexpr int Right(const DluRect& r) {
  return r.x + r.width;
}
constexpr int Bottom(const DluRect& r) {
  return r.y + r.height;
}

// The window's own edge, as far from the transfer group as the template has on its left.
constexpr int EDGE = TRANSFER_STATUS_GROUP.x;
constexpr int DIAGNOSTIC_AREA_WIDTH = Right(ERROR_MESSAGES_GROUP) - Right(TRANSFER_STATUS_GROUP);
// Lines of the log that stay in sight however small the window is made.
constexpr int LOG_MINIMUM_LINES = 3;

// The status lines show every text the controller puts there in full: none is ever cut off.
int WidestStatusText(const QFontMetrics& metrics, Language language) {
  int widest = 0;
  for (const std::string_view text :
       {TEXT_SWITCH_OFF, TEXT_CONNECTED, TEXT_SWITCH_ON, TEXT_IN_PROGRESS, TEXT_COMPLETED, TEXT_ABORTED}) {
    widest = std::max(widest, metrics.horizontalAdvance(LocalisedText(language, text)));
  }
  return widest;
}

// The controls a group box frames, at the template's distances from its edges; while they are all
// hidden, the distances take no room either (a plain layout keeps its margins when empty).
class FramedControls final : public QVBoxLayout {
 public:
  QSize sizeHint() const override { return isEmpty() ? QSize(0, 0) : QVBoxLayout::sizeHint(); }
  QSize minimumSize() const override { return isEmpty() ? QSize(0, 0) : QVBoxLayout::minimumSize(); }
};

// A group box and the layout of what it frames, in one cell, so that the framed controls stay the
// window's children. The margins are the template's distances from the group's edges.
QGridLayout* Framed(QGroupBox* group, QBoxLayout* inside, const DluRect& groupRect,
                    const DluRect& firstInside, const DluRect& lastInside) {
  inside->setContentsMargins(DluToPixelsX(firstInside.x - groupRect.x),
                             DluToPixelsY(firstInside.y - groupRect.y),
                             DluToPixelsX(Right(groupRect) - Right(lastInside)),
                             DluToPixelsY(Bottom(groupRect) - Bottom(lastInside)));
  auto* cell = new QGridLayout;
  cell->setContentsMargins(0, 0, 0, 0);
  cell->addWidget(group, 0, 0);
  cell->addLayout(inside, 0, 0);
  return cell;
}

QHBoxLayout* Indented(QWidget* widget, int units) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addSpacing(DluToPixelsX(units));
  row->addWidget(widget, 1);
  return row;
}

}  // namespace

void LayOutMainWindow(QWidget& window, const MainWindowControls& c, Language language) {
  c.exit->setFixedSize(DluToPixels(IDOK.width, IDOK.height));
  c.transfer->setFixedSize(DluToPixels(IDC_TRANSFER_BUTTON.width, IDC_TRANSFER_BUTTON.height));
  const int statusWidth = WidestStatusText(QFontMetrics(window.font()), language);
  for (QLabel* status : {c.connectionText, c.transferText}) {
    status->setFixedHeight(DluToPixelsY(IDC_CONNECTION_TEXT.height));
    status->setMinimumWidth(statusWidth);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  c.log->setMinimumHeight(c.log->fontMetrics().lineSpacing() * LOG_MINIMUM_LINES + 2 * c.log->frameWidth() +
                          DluToPixelsY(4));
  c.log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  c.progress->setFixedHeight(DluToPixelsY(IDC_PROGRESS.height));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addSpacing(DluToPixelsX(IDOK.x - EDGE));
  buttons->addWidget(c.exit);
  buttons->addSpacing(DluToPixelsX(IDC_TRANSFER_BUTTON.x - Right(IDOK)));
  buttons->addWidget(c.transfer);
  buttons->addStretch(1);

  auto* transferInside = new FramedControls;
  transferInside->setSpacing(DluToPixelsY(IDC_PROGRESS.y - Bottom(IDC_TRANSFER_LOG)));
  transferInside->addWidget(c.log, 1);
  transferInside->addWidget(c.progress);

  auto* errorInside = new FramedControls;
  errorInside->addWidget(c.errorList, 1);

  auto* areas = new QHBoxLayout;
  areas->setSpacing(DluToPixelsX(ERROR_MESSAGES_GROUP.x - Right(TRANSFER_STATUS_GROUP)));
  // The log takes what room there is; the diagnostic area, when shown, keeps its template width. A
  // stretch factor would give room to a hidden area too, so only the transfer area has one.
  areas->addLayout(
      Framed(c.transferGroup, transferInside, TRANSFER_STATUS_GROUP, IDC_TRANSFER_LOG, IDC_PROGRESS), 1);
  areas->addLayout(Framed(c.errorGroup, errorInside, ERROR_MESSAGES_GROUP, IDC_ERROR_LIST, IDC_ERROR_LIST),
                   0);
  c.errorList->setMinimumWidth(DluToPixelsX(IDC_ERROR_LIST.width));

  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(DluToPixelsX(EDGE), DluToPixelsY(IDOK.y), DluToPixelsX(EDGE),
                             DluToPixelsY(HEIGHT - Bottom(TRANSFER_STATUS_GROUP)));
  column->setSpacing(0);
  column->addLayout(buttons);
  column->addSpacing(DluToPixelsY(IDC_CONNECTION_TEXT.y - Bottom(IDOK)));
  column->addLayout(Indented(c.connectionText, IDC_CONNECTION_TEXT.x - EDGE));
  column->addSpacing(DluToPixelsY(IDC_TRANSFER_TEXT.y - Bottom(IDC_CONNECTION_TEXT)));
  column->addLayout(Indented(c.transferText, IDC_TRANSFER_TEXT.x - EDGE));
  column->addSpacing(DluToPixelsY(TRANSFER_STATUS_GROUP.y - Bottom(IDC_TRANSFER_TEXT)));
  column->addLayout(areas, 1);
}

QSize TemplateSize(bool diagnosticsShown) {
  return DluToPixels(diagnosticsShown ? WIDTH : WIDTH - DIAGNOSTIC_AREA_WIDTH, HEIGHT);
}

QSize StartSize(QSize templateSize, QSize minimum, QRect available, QSize frameAllowance) {
  const QSize room = available.size() - frameAllowance;
  return templateSize.boundedTo(room).expandedTo(minimum);
}

QSize FrameAllowance(const QWidget& window) {
  const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return {2 * border, title + 2 * border};
}

}  // namespace tessavo
