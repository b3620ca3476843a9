// SPDX-License-Identifier: MIT
// Nothing cut off: in German and in the pseudo-language (every text 40 % longer, accented) every text
// the window, its about box and its stop question show fits its control, measured with the font the
// window draws with, the main window made as small as it goes.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string_view>

#include "device/bus/bus_backend.h"
#include "transfer/stop_question.h"
#include "transfer/update_controller.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/localised_text.h"
#include "ui/qt/stop_question.h"
#include "ui/qt/updater_dlg.h"

Q_DECLARE_METATYPE(tessavo::Language)

namespace tessavo {
namespace {

// What a control needs beside its text: Qt's own measure for buttons and labels, and for a group box
// its title with the frame's indent on either side.
QString Fits(const QWidget& control) {
  int needed = control.sizeHint().width();
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    // Not its size hint: the style asks a minimum width of every button with a text.
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    const QStyle& style = *button->style();
    // As the style sizes a button: its text, the margin, the frame on either side.
    needed = button->fontMetrics().horizontalAdvance(text) +
             style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
             2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
    needed =
        group->fontMetrics().horizontalAdvance(group->title()) + 2 * group->fontMetrics().averageCharWidth();
  }
  if (needed <= control.width()) {
    return {};
  }
  return QStringLiteral("%1 needs %2 px, has %3").arg(control.objectName()).arg(needed).arg(control.width());
}

QString TextOf(const QWidget& control) {
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    return button->text();
  }
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    return label->text();
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
    return group->title();
  }
  return {};
}

// Every shown control with a text fits it; the names of those that do not.
QStringList CutOff(const QWidget& window) {
  QStringList cut;
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    if (!control->isVisible() || TextOf(*control).isEmpty()) {
      continue;
    }
    if (const QString why = Fits(*control); !why.isEmpty()) {
      cut << why + QStringLiteral(" for \"") + TextOf(*control) + QStringLiteral("\"");
    }
  }
  return cut;
}

// Runs `look` on the modal dialog `open` opens, from inside its event loop, then closes it.
void InModal(const std::function<void()>& open, const std::function<void(QDialog&)>& look) {
  std::function<void()> inspect = [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr) {
      QTimer::singleShot(10, inspect);
      return;
    }
    look(*modal);
    modal->reject();
  };
  QTimer::singleShot(0, inspect);
  open();
}

class TextsFitTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_bus;

  static void Languages() {
    QTest::addColumn<Language>("language");
    QTest::newRow("German") << Language::German;
    QTest::newRow("pseudo") << Language::Pseudo;
  }

 private slots:
  void mainWindow_data() { Languages(); }
  void mainWindow() {
    QFETCH(Language, language);
    UpdaterDlgOptions options;
    options.language = language;
    CUpdaterDlg dialog(MakeVirtualBusBackend(m_bus.path().toStdString()), options);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(1, 1);
    QApplication::processEvents();
    dialog.layout()->activate();
    const QStringList cut = CutOff(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));

    // The status lines: each text the controller puts there, whole.
    for (const char* id : {"IDC_CONNECTION_TEXT", "IDC_TRANSFER_TEXT"}) {
      auto* line = dialog.findChild<QLabel*>(QString::fromLatin1(id));
      for (const std::string_view text : {TEXT_SWITCH_OFF, TEXT_CONNECTED, TEXT_SWITCH_ON, TEXT_IN_PROGRESS,
                                          TEXT_COMPLETED, TEXT_ABORTED}) {
        line->setText(LocalisedText(language, text));
        QVERIFY2(Fits(*line).isEmpty(), qPrintable(Fits(*line) + QStringLiteral(": ") + line->text()));
      }
    }
  }

  void aboutBox_data() { Languages(); }
  void aboutBox() {
    QFETCH(Language, language);
    CAboutDlg about(nullptr, language);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QStringList cut = CutOff(about);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    QVERIFY(about.findChild<QLabel*>(QStringLiteral("SECOND_TEXT"))->text() !=
            QStringLiteral("Loads updates into Tessavo consoles"));
  }

  void stopQuestion_data() { Languages(); }
  void stopQuestion() {
    QFETCH(Language, language);
    QStringList cut;
    QString question;
    InModal([language] { AskToStopUpdate(nullptr, language); },
            [&](QDialog& box) {
              cut = CutOff(box);
              question = qobject_cast<QMessageBox*>(&box)->text();
            });
    QCOMPARE(question, LocalisedText(language, QUESTION_STOP_UPDATE));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }
};

}  // namespace
}  // namespace tessavo

QTEST_MAIN(tessavo::TextsFitTest)
#include "texts_fit_test.moc"
