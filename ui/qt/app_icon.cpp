// SPDX-License-Identifier: MIT
#include "ui/qt/app_icon.h"

// The same file is installed for the desktop entry; its image data is valid C++ as well.
#include "ui/qt/icons/tessavo-updater.xpm"

namespace tessavo {

QPixmap AppIconPixmap() {
  return QPixmap(tessavo_updater_xpm);
}

QIcon AppIcon() {
  return QIcon(AppIconPixmap());
}

}  // namespace tessavo
