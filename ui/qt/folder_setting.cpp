// SPDX-License-Identifier: MIT
#include "ui/qt/folder_setting.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

namespace tessavo {
namespace {

// Reads and writes the remembered data folder through QSettings, converting between file-name
// bytes and QString in both directions so that a stored path reads back in the same encoding.
QString SettingKey() {
  return QStringLiteral("%1/%2").arg(SETTINGS_GROUP, SETTINGS_PATH_KEY);
}

}  // namespace

std::string DefaultDataFolder() {
#ifdef _WIN32
  return "C:\\Marvek\\";
#else
  return QFile::encodeName(QDir::home().filePath(QStringLiteral("Marvek"))).toStdString();
#endif
}

std::string ReadDataFolderSetting() {
  const QSettings settings;
  const QVariant stored = settings.value(SettingKey());
  // Only a missing key gives the default; an empty stored text is returned as it is.
  if (!stored.isValid()) {
    return DefaultDataFolder();
  }
  return QFile::encodeName(stored.toString()).toStdString();
}

void WriteDataFolderSetting(const std::string& folder) {
  QSettings settings;
  settings.setValue(SettingKey(), QFile::decodeName(QByteArray::fromStdString(folder)));
}

}  // namespace tessavo
