// SPDX-License-Identifier: MIT
// The desktop window's size on the screen it opens on: it can be made smaller down to what its shown
// controls need and larger with the log taking the room, the hidden diagnostic area takes none, and
// it opens within the screen. Run on the default offscreen screen and on a small one at double scale.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "device/bus/bus_backend.h"
#include "transfer/update_controller.h"
#include "ui/qt/dialog_templates.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/updater_dlg.h"

namespace tessavo {
namespace {

class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_bus;
  std::unique_ptr<CUpdaterDlg> m_dialog;

  template <typename Widget>
  Widget* Find(const char* name) const {
    auto* widget = m_dialog->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
      qFatal("no control %s", name);
    }
    return widget;
  }

  // Every shown control lies whole inside the window.
  void VerifyAllInside() const {
    const QRect inside = m_dialog->rect();
    for (const char* name : {"IDOK", "IDC_CONNECTION_TEXT", "IDC_TRANSFER_TEXT", "IDC_TRANSFER_LOG",
                             "IDC_PROGRESS", "TRANSFER_STATUS_GROUP"}) {
      const QWidget* control = Find<QWidget>(name);
      QVERIFY2(inside.contains(control->geometry()), name);
    }
    const QRect group = Find<QGroupBox>("TRANSFER_STATUS_GROUP")->geometry();
    QVERIFY(group.contains(Find<QWidget>("IDC_TRANSFER_LOG")->geometry()));
    QVERIFY(group.contains(Find<QWidget>("IDC_PROGRESS")->geometry()));
    QVERIFY(Find<QWidget>("IDC_TRANSFER_LOG")->geometry().bottom() < Find<QWidget>("IDC_PROGRESS")->y());
  }

  void Settle() {
    QApplication::processEvents();
    if (QLayout* layout = m_dialog->layout()) {
      layout->activate();
    }
  }

 private slots:
  void init() {
    QVERIFY(m_bus.isValid());
    m_dialog = std::make_unique<CUpdaterDlg>(MakeVirtualBusBackend(m_bus.path().toStdString()));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    Settle();
  }

  void cleanup() { m_dialog.reset(); }

  void opensWithinTheScreen() {
    const QRect available = m_dialog->screen()->availableGeometry();
    qInfo("screen %dx%d at ratio %g, window %dx%d", available.width(), available.height(),
          m_dialog->devicePixelRatioF(), m_dialog->width(), m_dialog->height());
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
      // The 1280x800 screen at 200 %: half of it in logical pixels, which the template's 954x450 exceeds.
      QCOMPARE(m_dialog->devicePixelRatioF(), 2.0);
      QCOMPARE(m_dialog->screen()->geometry().size(), QSize(640, 400));
    }
    QVERIFY(available.contains(m_dialog->frameGeometry()));
    VerifyAllInside();
  }

  // Made as small as it goes, every shown control is still there, whole, and each status line has
  // room for the longest text it is given.
  void smallestShowsEveryControl() {
    const QSize minimum = m_dialog->minimumSize();
    QVERIFY(minimum.width() > 0 && minimum.height() > 0);
    // Smaller than the template both ways: it fits where the template does not.
    QVERIFY(minimum.width() < DluToPixelsX(idd_main::WIDTH) &&
            minimum.height() < DluToPixelsY(idd_main::HEIGHT));
    m_dialog->resize(1, 1);
    Settle();
    QCOMPARE(m_dialog->size(), minimum);
    VerifyAllInside();
    const auto* connection = Find<QLabel>("IDC_CONNECTION_TEXT");
    const QString longest =
        QString::fromUtf8(TEXT_SWITCH_ON.data(), static_cast<qsizetype>(TEXT_SWITCH_ON.size()));
    QVERIFY(connection->width() >= connection->fontMetrics().horizontalAdvance(longest));
    const auto* log = Find<QPlainTextEdit>("IDC_TRANSFER_LOG");
    QVERIFY(log->viewport()->height() >= 3 * log->fontMetrics().lineSpacing());
    QCOMPARE(Find<QPushButton>("IDOK")->size(), DluToPixels(idd_main::IDOK.width, idd_main::IDOK.height));
  }

  // What is added to the window goes to the log; the buttons and status lines keep their height.
  void enlargingGrowsTheLog() {
    m_dialog->resize(m_dialog->minimumSize());
    Settle();
    const QSize log = Find<QWidget>("IDC_TRANSFER_LOG")->size();
    const QSize progress = Find<QWidget>("IDC_PROGRESS")->size();
    const QSize exit = Find<QWidget>("IDOK")->size();
    const int connectionHeight = Find<QWidget>("IDC_CONNECTION_TEXT")->height();
    m_dialog->resize(m_dialog->minimumSize() + QSize(300, 200));
    Settle();
    QCOMPARE(Find<QWidget>("IDC_TRANSFER_LOG")->size(), log + QSize(300, 200));
    QCOMPARE(Find<QWidget>("IDC_PROGRESS")->size(), progress + QSize(300, 0));
    QCOMPARE(Find<QWidget>("IDOK")->size(), exit);
    QCOMPARE(Find<QWidget>("IDC_CONNECTION_TEXT")->height(), connectionHeight);
    VerifyAllInside();
  }

  // While hidden, the diagnostic area leaves no room: the transfer group ends as far from the
  // window's right edge as it begins from its left. Shown, it takes its room beside the group.
  void hiddenDiagnosticsTakeNoRoom() {
    auto* errorGroup = Find<QGroupBox>("ERROR_MESSAGES_GROUP");
    auto* errorList = Find<QListWidget>("IDC_ERROR_LIST");
    QVERIFY(errorGroup->isHidden() && errorList->isHidden());
    const QRect group = Find<QGroupBox>("TRANSFER_STATUS_GROUP")->geometry();
    QCOMPARE(m_dialog->width() - 1 - group.right(), group.left());
    const int hiddenMinimum = m_dialog->minimumWidth();

    errorGroup->show();
    errorList->show();
    Settle();
    QVERIFY(m_dialog->minimumWidth() >= hiddenMinimum + errorList->minimumSizeHint().width());
    QVERIFY(errorGroup->geometry().left() > Find<QGroupBox>("TRANSFER_STATUS_GROUP")->geometry().right());
    QVERIFY(errorGroup->geometry().contains(errorList->geometry()));
    QVERIFY(m_dialog->rect().contains(errorGroup->geometry()));
  }
};

}  // namespace
}  // namespace tessavo

QTEST_MAIN(tessavo::WindowFitTest)
#include "window_fit_test.moc"
