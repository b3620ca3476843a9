// SPDX-License-Identifier: MIT
#pragma once

// The about box: the icon, the version line, one more line and "OK".

#include <QDialog>

#include "transfer/language.h"

namespace tessavo {

class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr, Language language = Language::English);
};

}  // namespace tessavo
