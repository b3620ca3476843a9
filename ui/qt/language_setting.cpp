// SPDX-License-Identifier: MIT
#include "ui/qt/language_setting.h"

#include <QSettings>
#include <QString>

#include "ui/qt/folder_setting.h"

namespace tessavo {

std::string ReadLanguageSetting() {
  const QSettings settings;
  return settings.value(QStringLiteral("%1/%2").arg(SETTINGS_GROUP, SETTINGS_LANGUAGE_KEY))
      .toString()
      .toStdString();
}

}  // namespace tessavo
