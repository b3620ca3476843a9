// SPDX-License-Identifier: MIT
#pragma once

// The about box: the icon, the version line, one more line and "OK".

#include <QDialog>

namespace tessavo {

class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tessavo
