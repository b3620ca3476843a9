// SPDX-License-Identifier: MIT
// The Qt side of the window's German: its own Qt texts from the translation built into the program,
// the same words as the catalogue gives the other window, and Qt's own texts (the file dialog's
// labels) from the system's base translation.

#include <QApplication>
#include <QTest>

#include "transfer/text_catalogue.h"
#include "ui/qt/translators.h"

namespace tessavo {

class TranslatorsTest : public QObject {
  Q_OBJECT

 private slots:
  void germanFromTheProgramAndFromQt() {
    QVERIFY(InstallTranslators(*QCoreApplication::instance(), Language::German));
    QCOMPARE(QCoreApplication::translate("DataFileChooser", "Choose the update file"),
             QStringLiteral("Update-Datei wählen"));
    // One word in both windows' file dialogs, whichever tool translates it.
    QCOMPARE(QCoreApplication::translate("DataFileChooser", "Data").toStdString(),
             Localise(Language::German, "Data"));
    // Debian's qt6-translations-l10n, which the build's packages include.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Öffnen"));
  }
};

}  // namespace tessavo

QTEST_MAIN(tessavo::TranslatorsTest)
#include "translators_test.moc"
