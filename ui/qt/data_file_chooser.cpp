// SPDX-License-Identifier: MIT
#include "ui/qt/data_file_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace tessavo {

std::optional<std::string> ChooseDataFileInDialog(QWidget* parent, const std::string& initialFolder) {
  // A nested event loop: timer ticks and the console's reports are handled while the dialog is open.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Data (*.dat)"));
  dialog.setDefaultSuffix(QStringLiteral("dat"));
  dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(initialFolder)));
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace tessavo
