// SPDX-License-Identifier: MIT
#include "ui/qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_templates.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/localised_text.h"

namespace tessavo {
namespace {

QLabel* AddLine(QWidget* parent, const QString& text, const DluRect& where) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(DluToPixels(where));
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, Language language) : QDialog(parent) {
  using namespace idd_aboutbox;
  setWindowTitle(LocalisedText(language, CAPTION));
  setWindowIcon(AppIcon());
  setFont(DialogFont());
  setFixedSize(DluToPixels(WIDTH, HEIGHT));

  // The icon keeps its own 32 x 32 pixels at the template's corner, as a static icon control does.
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
  icon->setPixmap(AppIconPixmap());
  const QRect iconCell = DluToPixels(IDR_MAINFRAME);
  icon->setGeometry(iconCell.x(), iconCell.y(), ICON_SIZE, ICON_SIZE);

  AddLine(this, LocalisedText(language, VERSION_TEXT_LABEL), VERSION_TEXT)
      ->setObjectName(QStringLiteral("VERSION_TEXT"));
  AddLine(this, LocalisedText(language, SECOND_TEXT_LABEL), SECOND_TEXT)
      ->setObjectName(QStringLiteral("SECOND_TEXT"));

  auto* ok = new QPushButton(LocalisedText(language, IDOK_LABEL), this);
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setGeometry(DluToPixels(idd_aboutbox::IDOK));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tessavo
