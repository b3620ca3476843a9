// SPDX-License-Identifier: MIT
#include "ui/qt/display_text.h"

#include <QStringDecoder>

namespace tessavo {

// Turns 8-bit texts into QStrings for display. Decoding is stateless, so a sequence cut off at the
// end is an error too and sends the whole text, not just the bad bytes, to Latin-1.
QString ToDisplayText(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8(view);
  if (!utf8.hasError()) {
    return text;
  }
  return QString::fromLatin1(view);
}

QString ToDisplayLines(std::string_view bytes) {
  QString text = ToDisplayText(bytes);
  // CR LF must go first, or each pair would become two breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace tessavo
