// SPDX-License-Identifier: MIT
#include "ui/qt/stop_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <string_view>

#include "transfer/stop_question.h"

namespace tessavo {
namespace {

QString FromCatalogue(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool AskToStopUpdate(QWidget* parent) {
  QMessageBox question(QMessageBox::Question, parent != nullptr ? parent->windowTitle() : QString(),
                       FromCatalogue(QUESTION_STOP_UPDATE), QMessageBox::NoButton, parent);
  question.setObjectName(QStringLiteral("STOP_QUESTION"));
  question.setTextFormat(Qt::PlainText);
  QPushButton* stop = question.addButton(FromCatalogue(ANSWER_STOP), QMessageBox::DestructiveRole);
  stop->setObjectName(QStringLiteral("STOP"));
  QPushButton* keepGoing = question.addButton(FromCatalogue(ANSWER_CONTINUE), QMessageBox::RejectRole);
  keepGoing->setObjectName(QStringLiteral("CONTINUE"));
  question.setDefaultButton(keepGoing);
  question.setEscapeButton(keepGoing);
  question.exec();
  return question.clickedButton() == stop;
}

}  // namespace tessavo
