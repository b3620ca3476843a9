// SPDX-License-Identifier: MIT
// The keyboard focus as the user sees it: on a display that draws (an X server, not the offscreen
// platform, which draws no focus), each Tab press moves the focus and the window looks different.

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "device/bus/bus_backend.h"
#include "ui/qt/updater_dlg.h"

namespace tessavo {

class FocusDrawnTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_root;

 private slots:
  void initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY2(QGuiApplication::platformName() != QStringLiteral("offscreen"),
             "the offscreen platform draws no focus: run this under an X server");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_root.filePath(QStringLiteral("config")));
  }

  // The window's controls that take the focus (EXIT and the log) each show it: the first Tab takes
  // the focus from EXIT to the log, the second back, and each looks different with it and without.
  void eachTabShowsWhereTheFocusIs() {
    const std::filesystem::path bus = m_root.filePath(QStringLiteral("bus")).toStdString();
    std::filesystem::create_directories(bus);
    CUpdaterDlg dialog(MakeVirtualBusBackend(bus), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // There is no window manager on the test's X server to activate the window as a click would.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* exit = dialog.findChild<QPushButton*>(QStringLiteral("IDOK"));
    auto* log = dialog.findChild<QWidget*>(QStringLiteral("IDC_TRANSFER_LOG"));
    QVERIFY(exit != nullptr && log != nullptr);
    QTRY_COMPARE(dialog.focusWidget(), static_cast<QWidget*>(exit));

    const auto tabAndLook = [&dialog] {
      QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
      // What the X server shows, once the repaint that the focus change asks for has reached it.
      QTest::qWait(300);
      return std::pair(dialog.focusWidget(), dialog.screen()->grabWindow(dialog.winId()).toImage());
    };
    const auto [firstFocus, first] = tabAndLook();
    const auto [secondFocus, second] = tabAndLook();
    QCOMPARE(firstFocus, static_cast<QWidget*>(log));
    QCOMPARE(secondFocus, static_cast<QWidget*>(exit));
    // Each control looks different with the focus and without it.
    const auto part = [](const QImage& image, const QWidget* control) {
      const qreal ratio = image.devicePixelRatio();
      const QRect where = control->geometry();
      return image.copy(QRect(where.topLeft() * ratio, where.size() * ratio));
    };
    QVERIFY2(part(first, exit) != part(second, exit), "EXIT looks the same with the focus and without it");
    QVERIFY2(part(first, log) != part(second, log), "the log looks the same with the focus and without it");
  }
};

}  // namespace tessavo

QTEST_MAIN(tessavo::FocusDrawnTest)
#include "focus_drawn_test.moc"
