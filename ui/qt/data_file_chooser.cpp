// SPDX-License-Identifier: MIT
#include "ui/qt/data_file_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace tessavo {

QString DialogStartFolder(const std::string& initialFolder) {
  // A folder that does not exist (the default, on a first run) would open the dialog in the working
  // folder: the home folder is the better place then. The setting itself is left as it is.
  const QString folder = QFile::decodeName(QByteArray::fromStdString(initialFolder));
  return QDir(folder).exists() ? folder : QDir::homePath();
}

namespace {

std::optional<std::string> RunDialog(QWidget* parent, const DataFileStart& start) {
  const QString folder = DialogStartFolder(start.folder);
  // A nested event loop: timer ticks and the console's reports are handled while the dialog is open.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setWindowTitle(QCoreApplication::translate("DataFileChooser", "Choose the update file"));
  // The pattern apart from the words, so that no translation can change which files are shown.
  dialog.setNameFilter(QCoreApplication::translate("DataFileChooser", "Data") + QStringLiteral(" (*.dat)"));
  dialog.setDefaultSuffix(QStringLiteral("dat"));
  dialog.setDirectory(folder);
  if (start.file) {
    const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(*start.file)));
    dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace

std::optional<std::string> ChooseDataFileInDialog(QWidget* parent, const DataFileStart& start) {
  // The toolkit's dialog keeps a history file of its own; the updater keeps only its one setting, so a
  // history file that was not there before the dialog is removed after it.
  const QString historyFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  const bool historyExisted = QFile::exists(historyFile);
  std::optional<std::string> chosen = RunDialog(parent, start);
  if (!historyExisted) {
    QFile::remove(historyFile);
  }
  return chosen;
}

}  // namespace tessavo
