/*
 * Tests the About window as a user meets it: its frame, icon, label layout, texts, links, closing
 * and placement. Most tests build an OwnedAbout, show the window and find a label by name, so that
 * data rows can drive one test over several labels. Link tests also install a RecordingLinkOpener,
 * which catches the links a click hands over, while the scripted dialogs record the links shown to
 * the user instead. The last test uses the real main window to check that its menu action reuses
 * one About window.
 */
#include "RecordingLinkOpener.h"
#include "Resources.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "UnitAbout.h"
#include "UnitConst.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

using framesmith::testing::RecordingLinkOpener;
namespace Const = framesmith::UnitConst;

namespace {

// The About window's owner, placed and sized like the main window.
struct OwnedAbout {
    // Declared first so that it is built before the About window that refers to it and destroyed
    // after that window is gone.
    framesmith::testing::ScriptedDialogs dialogs;
    QWidget mainWindow;
    // Not deleted here: the main window is its parent and deletes it.
    TfrmAbout* about;

    OwnedAbout() : about(new TfrmAbout(dialogs, &mainWindow)) {
        mainWindow.setGeometry(200, 150, 616, 496);
        mainWindow.show();
    }
};

// Gives null for a name that is not in the table, so a new label has to be added here before a
// data row can use it.
QLabel* labelNamed(TfrmAbout* about, const QString& name) {
    const QHash<QString, QLabel*> labels = {
        {"Image1", about->Image1},         {"lblProductName", about->lblProductName},
        {"lblVersion", about->lblVersion}, {"lblCopyright", about->lblCopyright},
        {"lblAbout", about->lblAbout},     {"lblSupport", about->lblSupport},
        {"lblEmail", about->lblEmail},
    };
    return labels.value(name);
}

// The layout test finds a label's neighbours by position in this list, so the order must match the
// window from top to bottom.
const QStringList kTopToBottom = {"Image1",   "lblProductName", "lblVersion", "lblCopyright",
                                  "lblAbout", "lblSupport",     "lblEmail"};

} // namespace

class TestUnitAbout : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void windowIsAFixedDialogCaptionedAbout();
    void iconIsTheProgramsOwnAt128Pixels();
    void labelsStackDownToTheBottomEdge_data();
    void labelsStackDownToTheBottomEdge();
    void textsAreSetOnEveryShowing_data();
    void textsAreSetOnEveryShowing();
    void labelClickOpensItsLink_data();
    void labelClickOpensItsLink();
    // Shares the rows of labelClickOpensItsLink, so each clickable label is also tried with a
    // desktop that refuses the link.
    void linkNoProgramTakesIsShown_data() { labelClickOpensItsLink_data(); }
    void linkNoProgramTakesIsShown();
    void doubleClickOpensOnce();
    void otherClicksOpenNothing_data();
    void otherClicksOpenNothing();
    void closingOnlyHides_data();
    void closingOnlyHides();
    void showingCentresOnTheMainWindow();
    void aboutAgainBringsTheOneWindowToTheFront();
};

// Registers the resources once before the tests, as the icon test loads its expected picture from
// them.
void TestUnitAbout::initTestCase() {
    framesmith::ui::initResources();
}

void TestUnitAbout::windowIsAFixedDialogCaptionedAbout() {
    OwnedAbout owned;
    owned.about->show();
    QCOMPARE(owned.about->windowTitle(), "About");
    QCOMPARE(owned.about->size(), QSize(351, 314));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(owned.about->minimumSize(), QSize(351, 314));
    QCOMPARE(owned.about->maximumSize(), QSize(351, 314));
    const Qt::WindowFlags flags = owned.about->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The window must not block its owner: both stay usable while About is open.
    QVERIFY(!owned.about->isModal());
    QVERIFY(owned.mainWindow.isEnabled());
}

void TestUnitAbout::iconIsTheProgramsOwnAt128Pixels() {
    framesmith::testing::ScriptedDialogs dialogs;
    TfrmAbout about(dialogs);
    const QPixmap shown = about.Image1->pixmap();
    // Measured in device-independent pixels, so the expected size does not depend on the screen's
    // scale factor.
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(128, 128));
    const QImage expected =
        QImage(":/icons/framesmith-128.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A missing resource fails here, at its cause, and not as a puzzling pixel mismatch below.
    QVERIFY(!expected.isNull());
    // Compared premultiplied, as a pixmap keeps it: the edge's soft pixels lose precision on the way back.
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

// The heights add up to the window's: 142 + 36 + 32 + 27 + 24 + 27 + 26 = 314. Changing one row
// means changing another or the window's height. The product name is clickable without looking
// like a link, hence the two separate columns.
void TestUnitAbout::labelsStackDownToTheBottomEdge_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("looksLikeALink");
    QTest::addColumn<bool>("clickable");
    QTest::newRow("Image1") << "Image1" << 142 << 11 << false << false;
    QTest::newRow("lblProductName") << "lblProductName" << 36 << 13 << false << true;
    QTest::newRow("lblVersion") << "lblVersion" << 32 << 13 << false << false;
    QTest::newRow("lblCopyright") << "lblCopyright" << 27 << 11 << false << false;
    QTest::newRow("lblAbout") << "lblAbout" << 24 << 11 << true << true;
    QTest::newRow("lblSupport") << "lblSupport" << 27 << 11 << true << true;
    QTest::newRow("lblEmail") << "lblEmail" << 26 << 11 << true << true;
}

void TestUnitAbout::labelsStackDownToTheBottomEdge() {
    QFETCH(QString, name);
    QFETCH(int, height);
    QFETCH(int, pixelSize);
    QFETCH(bool, looksLikeALink);
    QFETCH(bool, clickable);
    OwnedAbout owned;
    owned.about->show();
    const QLabel* label = labelNamed(owned.about, name);
    const qsizetype place = kTopToBottom.indexOf(name);
    // QRect's bottom() is the last row inside the rectangle, so the next label starts one below
    // it. The product name covers rows 142 to 177, and the version label therefore starts at 178.
    const int top =
        place == 0 ? 0 : labelNamed(owned.about, kTopToBottom.at(place - 1))->geometry().bottom() + 1;
    // The last label must end on row 313, the last one of a window 314 high; any other ends just
    // above the next label's top.
    const int bottom =
        place + 1 == kTopToBottom.size() ? 313 : labelNamed(owned.about, kTopToBottom.at(place + 1))->y() - 1;

    QCOMPARE(label->geometry(), QRect(0, top, 351, height));
    QCOMPARE(label->geometry().bottom(), bottom);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->font().family(), "Tahoma");
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().underline(), looksLikeALink);
    // Links take the look's link colour, which is blue in the plain look this test runs with.
    QCOMPARE(label->foregroundRole(), looksLikeALink ? QPalette::Link : QPalette::WindowText);
    // Compares two truth values, so the row checks both ways: links must be blue and other labels
    // must not be.
    QCOMPARE(label->palette().color(label->foregroundRole()) == QColor(Qt::blue), looksLikeALink);
    QCOMPARE(label->cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TestUnitAbout::textsAreSetOnEveryShowing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("product name") << "lblProductName"
                                  << "Framesmith";
    QTest::newRow("version") << "lblVersion"
                             << "Version: 1.1.5.8";
    QTest::newRow("copyright") << "lblCopyright"
                               << "Copyright (C) 2026 Framesmith";
    QTest::newRow("company page") << "lblAbout"
                                  << "About: https://framesmith.app/company.html";
    QTest::newRow("support page") << "lblSupport"
                                  << "Support: https://framesmith.app/support.html";
    QTest::newRow("support address") << "lblEmail"
                                     << "support@framesmith.app";
}

void TestUnitAbout::textsAreSetOnEveryShowing() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    OwnedAbout owned;
    QLabel* label = labelNamed(owned.about, name);
    owned.about->show();
    QCOMPARE(label->text(), text);

    // The stale text must survive hiding, which shows that it is the next showing that sets the
    // text again and not the hiding.
    label->setText("stale");
    owned.about->hide();
    QCOMPARE(label->text(), "stale");
    owned.about->show();
    QCOMPARE(label->text(), text);
}

void TestUnitAbout::labelClickOpensItsLink_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::newRow("product name") << "lblProductName" << Const::productPageUrl();
    QTest::newRow("company page") << "lblAbout" << Const::companyPageUrl();
    QTest::newRow("support page") << "lblSupport" << Const::supportPageUrl();
    QTest::newRow("support address") << "lblEmail" << Const::supportMailUrl();
}

void TestUnitAbout::labelClickOpensItsLink() {
    QFETCH(QString, name);
    QFETCH(QString, link);
    // Installs itself as the link opener on construction and removes itself on destruction, so it
    // has to live through the click.
    RecordingLinkOpener desktop;
    OwnedAbout owned;
    owned.about->show();
    QTest::mouseClick(labelNamed(owned.about, name), Qt::LeftButton);
    // Compares the whole list, so a second opening fails as well as a wrong link.
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl(link)});
    QVERIFY(owned.about->isVisible());
    // A link the desktop took must not also be shown to the user as unopened.
    QCOMPARE(owned.dialogs.unopenedLinks, QStringList());
}

// Without a browser or mail program a click must not seem to do nothing: the address is shown to copy.
void TestUnitAbout::linkNoProgramTakesIsShown() {
    QFETCH(QString, name);
    QFETCH(QString, link);
    RecordingLinkOpener desktop;
    desktop.desktopTakesLinks = false;
    OwnedAbout owned;
    owned.about->show();
    QTest::mouseClick(labelNamed(owned.about, name), Qt::LeftButton);
    QCOMPARE(owned.dialogs.unopenedLinks, QStringList{link});
}

void TestUnitAbout::doubleClickOpensOnce() {
    RecordingLinkOpener desktop;
    OwnedAbout owned;
    owned.about->show();
    // The events a double click brings: press, release, double click, release.
    QTest::mouseClick(owned.about->lblSupport, Qt::LeftButton);
    // The second press arrives as a double-click event followed by its own release, so a label
    // that opened its link on every release would open it twice.
    QTest::mouseDClick(owned.about->lblSupport, Qt::LeftButton);
    QTest::mouseRelease(owned.about->lblSupport, Qt::LeftButton);
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl(Const::supportPageUrl())});
}

void TestUnitAbout::otherClicksOpenNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedOutside");
    QTest::newRow("icon") << "Image1" << Qt::LeftButton << false;
    QTest::newRow("version") << "lblVersion" << Qt::LeftButton << false;
    QTest::newRow("copyright") << "lblCopyright" << Qt::LeftButton << false;
    // These two rows use labels that do open links, so only the button or the place of release can
    // be the reason that nothing opens.
    QTest::newRow("right button on a link") << "lblEmail" << Qt::RightButton << false;
    QTest::newRow("released off the link") << "lblSupport" << Qt::LeftButton << true;
}

void TestUnitAbout::otherClicksOpenNothing() {
    QFETCH(QString, name);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedOutside);
    RecordingLinkOpener desktop;
    OwnedAbout owned;
    owned.about->show();
    QLabel* label = labelNamed(owned.about, name);
    // A null point makes QTest use the label's centre. For lblSupport, 351 wide and 27 high, the
    // outside point is (175, -27), which is 27 pixels above its top edge.
    const QPoint releaseAt = releasedOutside ? QPoint(label->width() / 2, -label->height()) : QPoint();
    QTest::mousePress(label, button);
    QTest::mouseRelease(label, button, {}, releaseAt);
    QCOMPARE(desktop.opened, QList<QUrl>());
}

void TestUnitAbout::closingOnlyHides_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close") << false;
    QTest::newRow("escape key") << true;
}

void TestUnitAbout::closingOnlyHides() {
    QFETCH(bool, byEscape);
    OwnedAbout owned;
    // A QPointer turns null when its object is deleted, so the test can ask whether the window
    // survived without touching freed memory.
    QPointer<TfrmAbout> about = owned.about;
    about->show();
    if (byEscape)
        QTest::keyClick(about, Qt::Key_Escape);
    else
        QVERIFY(about->close());
    // Deletions asked for with deleteLater wait for the event loop. Delivering them now would
    // destroy a window that deletes itself on closing, and the check below would catch it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!about.isNull());
    QVERIFY(about->isHidden());
    about->show();
    QVERIFY(about->isVisible());
    QCOMPARE(about->lblProductName->text(), "Framesmith");
}

void TestUnitAbout::showingCentresOnTheMainWindow() {
    OwnedAbout owned;
    TfrmAbout* about = owned.about;
    about->show();
    QCOMPARE(about->frameGeometry().center(), owned.mainWindow.frameGeometry().center());

    // Hides the window and moves both windows apart, so the second check passes only if showing
    // centres it anew and not just the first time.
    about->hide();
    about->move(0, 0);
    owned.mainWindow.move(420, 300);
    about->show();
    QCOMPARE(about->frameGeometry().center(), owned.mainWindow.frameGeometry().center());
}

void TestUnitAbout::aboutAgainBringsTheOneWindowToTheFront() {
    framesmith::testing::ScriptedDialogs dialogs;
    TForm1 mainWindow(dialogs);
    auto* about = new TfrmAbout(dialogs, &mainWindow);
    mainWindow.setAboutWindow(about);
    mainWindow.show();
    // Activation goes through the window system and takes effect later, so each step waits for it
    // before the next one.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    mainWindow.About1->trigger();
    QVERIFY(QTest::qWaitForWindowActive(about));
    // Puts the main window in front while About stays open, so the second trigger has to raise a
    // window that is already visible.
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    mainWindow.About1->trigger();
    QVERIFY(QTest::qWaitForWindowActive(about));
    // Triggering the action twice must not have created a second About window under the main
    // window.
    QCOMPARE(mainWindow.findChildren<TfrmAbout*>().size(), 1);
    QVERIFY(dialogs.unexpected.isEmpty());
}

QTEST_MAIN(TestUnitAbout)
#include "tst_unitabout.moc"
