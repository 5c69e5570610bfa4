/*
 * Runs the program's start-up inside the test process and checks what it leaves behind: the
 * windows, the application-wide style sheet, the listed files and the terminal answers. The window
 * tests hand startUp a ScriptedDialogs, which stands in for the user and records what was
 * reported, and keep the returned ProgramWindows alive while they look at the forms. The
 * command-line tests build an argv by hand and call filesFromArguments or terminalAnswer, which
 * need no window; one test passes the resulting list on to startUp. The application object and its
 * settings path are shared by the tests, so what a test changes on them has to be undone.
 */
#include "GifDropList.h"
#include "GifFixture.h"
#include "ScriptedDialogs.h"
#include "StartUp.h"
#include "Unit1.h"
#include "UnitAbout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestStartUp : public QObject {
    Q_OBJECT

  private slots:
    // The start-up remembers the window between runs: in the test's own settings, never the user's.
    void initTestCase() {
        // Checked first, because without a usable folder there would be no separate place to point
        // the settings at.
        QVERIFY(settings_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }
    // QtTest runs this after each test. The style sheet belongs to the application and not to a
    // window, so it would otherwise carry over into the next test.
    void cleanup() { qApp->setStyleSheet({}); }

    void styleThatCannotBeAppliedIsReportedAndStartUpGoesOn();
    void startsWithAuricAndHiddenAbout();
    void closingMainWindowEndsProgramWithAboutOpen();
    void filesOnTheCommandLineAreAddedAndTheFirstLoaded();
    void helpAndVersionAnswerOnTheTerminal_data();
    void helpAndVersionAnswerOnTheTerminal();
    void helpNamesEveryKindOfFileRead();
    void folderArgumentAddsTheAnimationsInside();

  private:
    QTemporaryDir settings_;
};

void TestStartUp::styleThatCannotBeAppliedIsReportedAndStartUpGoesOn() {
    framesmith::testing::ScriptedDialogs dialogs;
    const ProgramWindows windows = startUp(*qApp, dialogs, QStringLiteral("NOSUCHSTYLE"));
    // Exactly one report, and it has to carry the name that was asked for; the style sheet stays
    // empty and the main window still comes up.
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
    // A style sheet with a QPushButton rule shows that the default style was really applied,
    // beyond the absence of errors.
    QVERIFY(qApp->styleSheet().contains("QPushButton"));
    QVERIFY(QTest::qWaitForWindowExposed(windows.Form1.get()));
    QVERIFY(windows.Form1->isWindow());
    QVERIFY(windows.frmAbout != nullptr);
    QVERIFY(!windows.frmAbout->isVisible());
    // The about window is a child of the main window, so the main window destroys it and it must
    // not be deleted separately.
    QCOMPARE(windows.frmAbout->parentWidget(), windows.Form1.get());
    QCOMPARE(QApplication::windowIcon().availableSizes().size(), 5);
    QVERIFY(!windows.Form1->PngEncoderClsid.isNull());
}

void TestStartUp::closingMainWindowEndsProgramWithAboutOpen() {
    framesmith::testing::ScriptedDialogs dialogs;
    ProgramWindows windows = startUp(*qApp, dialogs);
    TForm1* Form1 = windows.Form1.get();
    bool aboutOpenAtClose = false;
    // A zero timer fires only once exec() below is running, so the close happens inside the
    // message loop. The lambda captures locals by reference, which holds because they live until
    // exec() has returned.
    QTimer::singleShot(0, Form1, [&] {
        Form1->About1->trigger();
        aboutOpenAtClose = windows.frmAbout->isVisible();
        Form1->close();
    });
    // A message loop that would run on forever is ended from outside with a code the test refuses.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    // Closing the main window has to end the loop with 0 although the about window was open; the
    // ten-second timer would give 1.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(aboutOpenAtClose);
    windows.Form1.reset(); // takes frmAbout with it
}

void TestStartUp::filesOnTheCommandLineAreAddedAndTheFirstLoaded() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    // Relative to where the program was started, and named like an option: still a file.
    const QString first = QDir::current().absoluteFilePath("-three frames.gif");
    // Five by four pixels and three frames; the frame count is what later proves that this file
    // was loaded.
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(5, 4, 3), first));
    const QString missing = QDir::current().absoluteFilePath("gone.gif");
    // argv only points into these byte arrays, so they have to stay alive and unchanged until
    // filesFromArguments has returned.
    const QByteArray arguments[] = {"framesmith", "-three frames.gif", QFile::encodeName(missing)};
    const char* const argv[] = {arguments[0].constData(), arguments[1].constData(), arguments[2].constData()};
    const QStringList files = filesFromArguments(3, argv);
    // The current folder belongs to the whole process. It is put back before the comparison, since
    // a failing QCOMPARE leaves the test at once.
    QVERIFY(QDir::setCurrent(previous));
    // The program name is dropped, the relative name is made absolute, and the file that does not
    // exist is kept in its place.
    QCOMPARE(files, (QStringList{first, missing}));

    framesmith::testing::ScriptedDialogs dialogs;
    const ProgramWindows windows = startUp(*qApp, dialogs, QStringLiteral("AURIC"), files);
    const TForm1& Form1 = *windows.Form1;
    QCOMPARE(Form1.ListView1->rowCount(), 2);
    QCOMPARE(Form1.ListView1->item(0, 1)->text(), QDir::toNativeSeparators(first));
    QCOMPARE(Form1.ListView1->item(1, 1)->text(), QDir::toNativeSeparators(missing));
    QCOMPARE(Form1.shownFile().frameCount(), 3u);
    QCOMPARE(Form1.ListBox1->count(), 3);
    QCOMPARE(dialogs.unexpected, QStringList());
}

void TestStartUp::helpAndVersionAnswerOnTheTerminal_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    // An empty start means that no terminal answer is expected and the program should open its
    // windows.
    QTest::addColumn<QString>("answerStart");
    QTest::newRow("--version") << QByteArrayList{"--version"} << QStringLiteral("Framesmith 1.");
    QTest::newRow("--help") << QByteArrayList{"--help"} << QStringLiteral("Usage: framesmith");
    // Anything else, an option among files included, is a file to open.
    QTest::newRow("--help among files") << QByteArrayList{"a.gif", "--help"} << QString();
    // Begins with "--version" but is longer, so the option has to match as a whole and not as a
    // prefix.
    QTest::newRow("a file") << QByteArrayList{"--versions.gif"} << QString();
    QTest::newRow("nothing") << QByteArrayList{} << QString();
}

void TestStartUp::helpAndVersionAnswerOnTheTerminal() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(QString, answerStart);
    // Takes the place of argv[0], so the "nothing" row becomes an argc of 1.
    arguments.prepend("framesmith");
    std::vector<const char*> argv;
    for (const QByteArray& argument : std::as_const(arguments))
        argv.push_back(argument.constData());
    // The vector has no closing null pointer, so the count passed here is the only bound on argv.
    const std::optional<QString> answer = terminalAnswer(int(argv.size()), argv.data());
    QCOMPARE(answer.has_value(), !answerStart.isEmpty());
    if (answer)
        QVERIFY2(answer->startsWith(answerStart), qPrintable(*answer));
}

void TestStartUp::helpNamesEveryKindOfFileRead() {
    const char* const argv[] = {"framesmith", "--help"};
    const QString help = terminalAnswer(2, argv).value_or(QString());
    for (const char* kind : {"GIF", "WebP", "PNG", "AVIF", "MP4", "MOV", "WebM", "MKV"})
        QVERIFY2(help.contains(QLatin1String(kind)), kind);
    // The formats have to be named one by one as above, not through this narrower phrase.
    QVERIFY(!help.contains(QLatin1String("animated WebP and animated PNG")));
}

void TestStartUp::folderArgumentAddsTheAnimationsInside() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QDir loops(folder.path());
    // The inner folder is named like an animation on purpose: a filter that looked at names alone
    // would list it.
    QVERIFY(loops.mkdir("loops") && loops.cd("loops") && loops.mkdir("deeper.gif"));
    // Created out of order and left empty, so the expected list depends on sorting and on the
    // suffix in either case, not on content.
    for (const char* name : {"b.webp", "a.GIF", "c.apng", "d.png", "notes.txt"}) {
        QFile file(loops.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QByteArray folderArgument = QFile::encodeName(loops.path());
    const char* const argv[] = {"framesmith", folderArgument.constData()};
    // By name, animations only, nothing from folders further down.
    QCOMPARE(filesFromArguments(2, argv), (QStringList{loops.filePath("a.GIF"), loops.filePath("b.webp"),
                                                       loops.filePath("c.apng"), loops.filePath("d.png")}));
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
