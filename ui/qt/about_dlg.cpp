// SPDX-License-Identifier: MIT
#include "ui/qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_templates.h"
#include "ui/qt/dialog_units.h"

namespace tessavo {
namespace {

// Builds the about box from the template's texts and rectangles, converting dialog units to pixels
// for a window of fixed size. The constructor creates the controls as children of the dialog,
// which therefore deletes them, and names them after their template ids.
QString FromTemplate(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* AddLine(QWidget* parent, std::string_view text, const DluRect& where) {
  auto* label = new QLabel(FromTemplate(text), parent);
  // Without this QLabel guesses the format and could render a text as markup.
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(DluToPixels(where));
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  using namespace idd_aboutbox;
  setWindowTitle(FromTemplate(CAPTION));
  setWindowIcon(AppIcon());
  setFont(DialogFont());
  setFixedSize(DluToPixels(WIDTH, HEIGHT));

  // The icon keeps its own 32 x 32 pixels at the template's corner, as a static icon control does.
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
  icon->setPixmap(AppIconPixmap());
  // Only the corner is used: x 11 and y 17 give pixel 17, 28, while the converted cell would be
  // just 30 pixels wide.
  const QRect iconCell = DluToPixels(IDR_MAINFRAME);
  icon->setGeometry(iconCell.x(), iconCell.y(), ICON_SIZE, ICON_SIZE);

  AddLine(this, VERSION_TEXT_LABEL, VERSION_TEXT)->setObjectName(QStringLiteral("VERSION_TEXT"));
  AddLine(this, SECOND_TEXT_LABEL, SECOND_TEXT)->setObjectName(QStringLiteral("SECOND_TEXT"));

  auto* ok = new QPushButton(FromTemplate(IDOK_LABEL), this);
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setGeometry(DluToPixels(idd_aboutbox::IDOK));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tessavo
