#include "ScriptedDialogs.h"
#include "StartUp.h"
#include "Unit1.h"
#include "UnitAbout.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

class TestStartUp : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { qApp->setStyleSheet({}); }

    void styleThatCannotBeAppliedIsReportedAndStartUpGoesOn();
    void startsWithAuricAndHiddenAbout();
    void closingMainWindowEndsProgramWithAboutOpen();
};

void TestStartUp::styleThatCannotBeAppliedIsReportedAndStartUpGoesOn() {
    framesmith::testing::ScriptedDialogs dialogs;
    const ProgramWindows windows = startUp(*qApp, dialogs, QStringLiteral("NOSUCHSTYLE"));
    QCOMPARE(dialogs.errors.size(), 1);
    QVERIFY2(dialogs.errors.constFirst().contains("NOSUCHSTYLE"), qPrintable(dialogs.errors.constFirst()));
    QCOMPARE(qApp->styleSheet(), QString());
    QVERIFY(QTest::qWaitForWindowExposed(windows.Form1.get()));
    QCOMPARE(windows.Form1->windowTitle(), QStringLiteral("Framesmith"));
}

void TestStartUp::startsWithAuricAndHiddenAbout() {
    framesmith::testing::ScriptedDialogs dialogs;
    const ProgramWindows windows = startUp(*qApp, dialogs);
    QCOMPARE(dialogs.errors, QStringList());
    QVERIFY(qApp->styleSheet().contains("QPushButton"));
    QVERIFY(QTest::qWaitForWindowExposed(windows.Form1.get()));
    QVERIFY(windows.Form1->isWindow());
    QVERIFY(windows.frmAbout != nullptr);
    QVERIFY(!windows.frmAbout->isVisible());
    QCOMPARE(windows.frmAbout->parentWidget(), windows.Form1.get());
    QCOMPARE(QApplication::windowIcon().availableSizes().size(), 5);
    QVERIFY(!windows.Form1->PngEncoderClsid.isNull());
}

void TestStartUp::closingMainWindowEndsProgramWithAboutOpen() {
    framesmith::testing::ScriptedDialogs dialogs;
    ProgramWindows windows = startUp(*qApp, dialogs);
    TForm1* Form1 = windows.Form1.get();
    bool aboutOpenAtClose = false;
    QTimer::singleShot(0, Form1, [&] {
        Form1->About1->trigger();
        aboutOpenAtClose = windows.frmAbout->isVisible();
        Form1->close();
    });
    // A message loop that would run on forever is ended from outside with a code the test refuses.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(aboutOpenAtClose);
    windows.Form1.reset(); // takes frmAbout with it
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
