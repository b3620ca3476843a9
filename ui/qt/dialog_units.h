// SPDX-License-Identifier: MIT
#pragma once

// The window is laid out in dialog units, as its template was drawn. The template's 8 pt sans font at
// 96 dpi has base units of 6 x 13 pixels, so one unit is 1.5 pixels across and 1.625 pixels down.
// The results are logical pixels: Qt's high-dpi scaling multiplies them by the screen's pixel ratio.

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QSize>

namespace tessavo {

struct DluRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

inline constexpr int DLU_BASE_X = 6;   // pixels per 4 horizontal units
inline constexpr int DLU_BASE_Y = 13;  // pixels per 8 vertical units
inline constexpr double DLU_FONT_POINTS = 8.0;

// Rounds to the nearest pixel, halves away from zero, as the system's own conversion does.
constexpr int DluToPixelsX(int units) {
  return (units * DLU_BASE_X * 2 + 4) / 8;
}
constexpr int DluToPixelsY(int units) {
  return (units * DLU_BASE_Y * 2 + 8) / 16;
}

// Each edge is converted on its own, so that controls that share an edge in units share it in pixels.
inline QRect DluToPixels(const DluRect& r) {
  const int left = DluToPixelsX(r.x);
  const int top = DluToPixelsY(r.y);
  return {left, top, DluToPixelsX(r.x + r.width) - left, DluToPixelsY(r.y + r.height) - top};
}

inline QSize DluToPixels(int width, int height) {
  return {DluToPixelsX(width), DluToPixelsY(height)};
}

// The desktop's sans font at the template's size, which the conversion above assumes.
inline QFont DialogFont() {
  QFont font = QGuiApplication::font();
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(DLU_FONT_POINTS);
  return font;
}

}  // namespace tessavo
