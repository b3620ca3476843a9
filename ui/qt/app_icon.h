// SPDX-License-Identifier: MIT
#pragma once

// The window's icon: a console with an arrow pointing into it, 32 x 32 pixels.

#include <QIcon>
#include <QPixmap>

namespace tessavo {

inline constexpr int ICON_SIZE = 32;

QPixmap AppIconPixmap();
QIcon AppIcon();

}  // namespace tessavo
