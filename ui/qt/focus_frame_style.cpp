// SPDX-License-Identifier: MIT
#include "ui/qt/focus_frame_style.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace tessavo {

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
  if (!focused) {
    return;
  }
  if (element == CE_PushButton) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(1, 1, -2, -2));
    painter->restore();
    return;
  }
  if (element == CE_ShapedFrame) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

}  // namespace tessavo
