/*
 * Tests the helpers that need no window: the link constants, OpenLink and the escaping of text for
 * display. OpenLink is run with a RecordingLinkOpener in place of the desktop and with stderr
 * redirected to a temporary file, so a test sees the return value, the links handed over and the
 * message printed. The escaping is checked on byte strings and, where the bytes are valid UTF-8,
 * on the equivalent QString.
 */
#include "PrintableText.h"
#include "RecordingLinkOpener.h"
#include "UnitCommon.h"
#include "UnitConst.h"

#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <unistd.h>

using framesmith::OpenLink;
using framesmith::testing::RecordingLinkOpener;
namespace Const = framesmith::UnitConst;

namespace {

// What the action wrote to the process's stderr (file descriptor 2, so C stdio output counts too).
QByteArray stderrDuring(const std::function<void()>& action) {
    QTemporaryFile sink;
    // The action is not run in this case, and the text returned makes callers that expect silence
    // or a certain message fail.
    if (!sink.open())
        return "cannot capture stderr";
    // Empties the buffer while descriptor 2 still leads to the old place, so earlier output does
    // not land in the capture.
    std::fflush(stderr);
    // Keeps a second descriptor to the real stderr, the only way back once dup2 has replaced
    // descriptor 2.
    const int original = dup(STDERR_FILENO);
    dup2(sink.handle(), STDERR_FILENO);
    action();
    // Buffered output of the action must be written before the descriptor is restored, or it would
    // go to the real stderr and be missing from the result.
    std::fflush(stderr);
    dup2(original, STDERR_FILENO);
    close(original);
    // The duplicated descriptor shares its file position with the sink, so after writing it stands
    // at the end and has to go back to the start for reading.
    sink.seek(0);
    return sink.readAll();
}

} // namespace

class TestUnitCommon : public QObject {
    Q_OBJECT

  private slots:
    void pageLinksShareOneHttpsHost_data();
    void pageLinksShareOneHttpsHost();
    void supportMailLinkIsWellFormed();
    void openLinkHandsTheLinkOver_data();
    void openLinkHandsTheLinkOver();
    void openLinkReportsWhatItCannotOpen_data();
    void openLinkReportsWhatItCannotOpen();
    void printableTextEscapesControls_data();
    void printableTextEscapesControls();
};

void TestUnitCommon::pageLinksShareOneHttpsHost_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("product page") << Const::productPageUrl() << "/framesmith.html";
    QTest::newRow("user guide") << Const::userGuideUrl() << "/user-guide/framesmith.html";
    QTest::newRow("company page") << Const::companyPageUrl() << "/company.html";
    QTest::newRow("support page") << Const::supportPageUrl() << "/support.html";
}

void TestUnitCommon::pageLinksShareOneHttpsHost() {
    QFETCH(QString, url);
    QFETCH(QString, path);
    // Strict mode reports a malformed link as invalid, where the default tolerant mode would
    // repair some mistakes and hide them.
    const QUrl parsed(url, QUrl::StrictMode);
    QVERIFY2(parsed.isValid(), qPrintable(parsed.errorString()));
    QCOMPARE(parsed.scheme(), "https");
    QVERIFY(!parsed.host().isEmpty());
    QCOMPARE(parsed.host(), QUrl(Const::productPageUrl()).host());
    QCOMPARE(parsed.path(), path);
    QVERIFY(!parsed.hasQuery());
}

void TestUnitCommon::supportMailLinkIsWellFormed() {
    const QString link = Const::supportMailUrl();
    const QUrl parsed(link, QUrl::StrictMode);
    QVERIFY2(parsed.isValid(), qPrintable(parsed.errorString()));
    QCOMPARE(parsed.scheme(), "mailto");
    QCOMPARE(parsed.path(), QString::fromLatin1(Const::kSupportAddress));
    QCOMPARE(QUrlQuery(parsed).queryItemValue("subject"), "Framesmith");
    QVERIFY2(!link.contains(' '), qPrintable(link));
    // The address belongs to the site whose pages the window links to.
    QVERIFY(parsed.path().endsWith('@' + QUrl(Const::supportPageUrl()).host()));
}

void TestUnitCommon::openLinkHandsTheLinkOver_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("product page") << Const::productPageUrl();
    QTest::newRow("user guide") << Const::userGuideUrl();
    QTest::newRow("company page") << Const::companyPageUrl();
    QTest::newRow("support page") << Const::supportPageUrl();
    QTest::newRow("support mail") << Const::supportMailUrl();
}

void TestUnitCommon::openLinkHandsTheLinkOver() {
    QFETCH(QString, url);
    RecordingLinkOpener desktop;
    // Starts as the opposite of what is expected, so the test also fails if the action never ran.
    bool taken = false;
    const QByteArray errors = stderrDuring([&] { taken = OpenLink(url); });
    QVERIFY(taken);
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl(url)});
    // The text is compared too, so a link that was altered on its way through QUrl is noticed.
    QCOMPARE(desktop.opened.first().toString(), url);
    QCOMPARE(errors, QByteArray());
}

void TestUnitCommon::openLinkReportsWhatItCannotOpen_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("desktopTakesLinks");
    // Tells the two kinds of failure apart: 1 where the desktop was asked and declined, 0 where
    // OpenLink must refuse the link before asking. Those rows use a desktop that would accept
    // anything.
    QTest::addColumn<int>("linksHandedOver");
    QTest::newRow("no program takes it") << Const::supportPageUrl() << false << 1;
    QTest::newRow("space after mailto:") << "mailto: support@framesmith.app?subject=Framesmith" << true << 0;
    QTest::newRow("space in host") << "https://frame smith.app/" << true << 0;
    QTest::newRow("local program") << "file:///bin/sh" << true << 0;
    QTest::newRow("no scheme") << "/support.html" << true << 0;
    QTest::newRow("empty") << "" << true << 0;
}

// The caller hears of it, to tell the user, and the reason reaches stderr rather than vanishing.
void TestUnitCommon::openLinkReportsWhatItCannotOpen() {
    QFETCH(QString, url);
    QFETCH(bool, desktopTakesLinks);
    QFETCH(int, linksHandedOver);
    RecordingLinkOpener desktop;
    desktop.desktopTakesLinks = desktopTakesLinks;
    bool taken = true;
    const QByteArray errors = stderrDuring([&] { taken = OpenLink(url); });
    QVERIFY(!taken);
    QCOMPARE(desktop.opened.size(), linksHandedOver);
    QVERIFY2(errors.contains("link not opened"), errors.constData());
    // The message has to name the link. For the empty link this holds trivially, so that row rests
    // on the check before it.
    QVERIFY2(errors.contains(url.toUtf8()), errors.constData());
}

void TestUnitCommon::printableTextEscapesControls_data() {
    QTest::addColumn<QByteArray>("text"); // as the file system gives a name: bytes, mostly UTF-8
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain, with UTF-8")
        << QByteArray("walk \xc3\xa9t\xc3\xa9.gif") << QByteArray("walk \xc3\xa9t\xc3\xa9.gif");
    QTest::newRow("newline, tab, return") << QByteArray("a\nb\tc\r.gif") << QByteArray("a\\nb\\tc\\r.gif");
    QTest::newRow("terminal escape") << QByteArray("\x1b[2J\x1b]0;x\x07.gif")
                                     << QByteArray("\\x1b[2J\\x1b]0;x\\x07.gif");
    // U+009B is the two bytes C2 9B in UTF-8, and the byte version escapes each of them.
    QTest::newRow("DEL and C1 CSI") << QByteArray("a\x7f\xc2\x9b.gif") << QByteArray("a\\x7f\\xc2\\x9b.gif");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("a\x9b\xff.gif") << QByteArray("a\\x9b\\xff.gif");
}

// One message stays one line, and nothing in a file name reaches the terminal or a label as a command.
void TestUnitCommon::printableTextEscapesControls() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(framesmith::printable(text.toStdString())), shown);
    const QString decoded = QString::fromUtf8(text);
    // Bytes such as 9B FF decode to replacement characters, which encode back to other bytes, so
    // that row is skipped here. In a QString, U+009B is one character and gives a single "\x9b",
    // so the expected text is adjusted.
    if (decoded.toUtf8() == text) // the window's text is Unicode: only names that decode are compared there
        QCOMPARE(framesmith::printable(decoded), QString::fromUtf8(shown).replace("\\xc2\\x9b", "\\x9b"));
}

// Runs without a GUI application, as nothing here creates a widget or needs a display.
QTEST_GUILESS_MAIN(TestUnitCommon)
#include "tst_unitcommon.moc"
