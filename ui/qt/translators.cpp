// SPDX-License-Identifier: MIT
#include "ui/qt/translators.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <string>

#include "transfer/text_catalogue.h"

namespace tessavo {
namespace {

// Our contexts are the window's own names; Qt's classes all begin with a Q.
class PseudoTranslator final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (context == nullptr || context[0] == 'Q' || sourceText == nullptr) {
      return {};
    }
    return QString::fromStdString(PseudoTemplate(sourceText));
  }
};

bool Load(QCoreApplication& application, const QString& name, const QString& folder) {
  auto* translator = new QTranslator(&application);
  if (!translator->load(name, folder)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace

bool InstallTranslators(QCoreApplication& application, Language language) {
  switch (language) {
    case Language::English:
      return true;
    case Language::Pseudo:
      return QCoreApplication::installTranslator(new PseudoTranslator(&application));
    case Language::German:
      break;
  }
  // Qt's own first: a translator installed later is asked first, and ours should win for our texts.
  // Qt's is a system file that may not be installed: the dialog's labels then stay English.
  Load(application, QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return Load(application, QStringLiteral("tessavo-updater_de"), QStringLiteral(":/i18n"));
}

}  // namespace tessavo
