// SPDX-License-Identifier: MIT
#include "ui/qt/stop_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <string_view>

#include "transfer/stop_question.h"
#include "ui/qt/localised_text.h"

namespace tessavo {

bool AskToStopUpdate(QWidget* parent, Language language) {
  const auto FromCatalogue = [language](std::string_view english) {
    return LocalisedText(language, english);
  };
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
