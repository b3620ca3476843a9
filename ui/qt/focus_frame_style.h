// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

namespace tessavo {

// The application's style, but the control with the keyboard focus always shows it: a push button
// gets a dotted frame inside its edge, a framed control (the log) a frame in the highlight colour.
// Not every style does so by itself: one draws the default button and the focused one alike, and
// only after the user has pressed Tab.
class FocusFrameStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

}  // namespace tessavo
