// SPDX-License-Identifier: MIT
#pragma once

// The main window's controls in layouts measured from its dialog template, so that the window can be
// made smaller, down to what its shown controls need, or larger, with the transfer log taking the
// room. A hidden control takes no room: the diagnostic area adds nothing while it is hidden.

#include <QRect>
#include <QSize>

#include "transfer/language.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tessavo {

struct MainWindowControls {
  QPushButton* exit = nullptr;
  QPushButton* transfer = nullptr;
  QLabel* connectionText = nullptr;
  QLabel* transferText = nullptr;
  QGroupBox* transferGroup = nullptr;
  QPlainTextEdit* log = nullptr;
  QProgressBar* progress = nullptr;
  QGroupBox* errorGroup = nullptr;
  QListWidget* errorList = nullptr;
};

// Lays the controls, all children of window, out on it; the window stays their parent, so their
// order (and with it the focus chain) is the one they were created in.
// The status lines are made wide enough for every text the controller shows there in `language`.
void LayOutMainWindow(QWidget& window, const MainWindowControls& controls, Language language);

// The template's size, less the diagnostic area's width when it is hidden.
QSize TemplateSize(bool diagnosticsShown);

// The size to open with: the template's, but never more than the screen has room for once the
// frame is added, and never less than the window's minimum.
QSize StartSize(QSize templateSize, QSize minimum, QRect available, QSize frameAllowance);

// What the frame (title bar and borders) is likely to add to the window, before it is known.
QSize FrameAllowance(const QWidget& window);

}  // namespace tessavo
