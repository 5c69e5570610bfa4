/*
 * Drives the main window through simulated clicks, keys and drops, and checks its widgets, its
 * painted pixels and the file it shows. The base class supplies the window, the scripted dialogs
 * and a temporary folder; answers are queued on the dialogs before the command that asks for them.
 * Files usually enter through addRows, which goes by way of the Open button, and a click in the
 * file list then loads one into the frame list, preview and status lines. Fixture animations paint
 * each frame in one known colour, so a single pixel tells which frame is on show. Frames and
 * thumbnails are drawn from the message loop, so checks on them wait with the QTRY macros.
 */
#include "ApngFixture.h"
#include "ClickableImage.h"
#include "Corpus.h"
#include "FramePreview.h"
#include "GifDropList.h"
#include "GifFixture.h"
#include "ManualClock.h"
#include "RawGif.h"
#include "RecordingLinkOpener.h"
#include "Resources.h"
#include "ScriptedDialogs.h"
#include "ShortcutsWindow.h"
#include "Unit1.h"
#include "UnitAbout.h"
#include "UnitConst.h"
#include "VisualStyle.h"
#include "WindowTestCase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

using framesmith::testing::ScriptedDialogs;
using framesmith::ui::Answer;

namespace {

// Where Panel2 lies in a window of 616 x 496: 89 + 527 reaches the right edge at 616, and 255 +
// 201 = 456 is where the bottom bar begins. Pixel checks use it in window coordinates, so they
// hold only while the window keeps that size.
const QRect designerPreview(89, 255, 527, 201);

// Splits 0xRRGGBB into its channels, so 0x102030 gives 16, 32, 48. qRgb sets alpha to 255, which
// is also what pixel() returns for an RGB32 image, so the two can be compared directly.
QRgb opaque(std::uint32_t rgb) {
    return qRgb(int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff);
}

// Renders the window and its children into an image without reading the screen. The conversion
// gives each pixel an alpha of 255, which the comparisons with opaque() rely on.
QImage grabWindow(TForm1& form) {
    return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// visualRect answers in viewport coordinates, so the point has to be sent to the view's viewport
// and not to the view itself.
QPoint rowCentre(QAbstractItemView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

// Clicks in column 1, the path: column 0 is zero pixels wide and offers nothing to hit.
void clickRow(TForm1& form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, modifiers,
                      rowCentre(form.ListView1, row, 1));
}

void clickFrame(TForm1& form, int item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, modifiers,
                      rowCentre(form.ListBox1, item, 0));
}

// Drags urls over target and drops them there; whether the drop was taken.
bool dropUrls(QWidget* target, const QList<QUrl>& urls) {
    // Plays the two steps of a real drag: the target is asked on entry, and a drop follows only if
    // it accepted. sendEvent returns after the event has been handled, so the mime data on the
    // stack outlives both uses. A false result may come from either step.
    QMimeData data;
    data.setUrls(urls);
    const QPoint where = target->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Reads the text stored in the path column, which is the whole path even where the view draws it
// shortened.
QStringList listedPaths(const TForm1& form) {
    QStringList paths;
    for (int row = 0; row < form.ListView1->rowCount(); ++row)
        paths << form.ListView1->item(row, 1)->text();
    return paths;
}

QStringList frameLabels(const TForm1& form) {
    QStringList labels;
    for (int item = 0; item < form.ListBox1->count(); ++item)
        labels << form.ListBox1->item(item)->text();
    return labels;
}

// The selection model lists rows in the order of its ranges, which depends on how they were
// clicked, so they are sorted to compare with a fixed list.
QList<int> selectedRows(const TForm1& form) {
    QList<int> rows;
    for (const QModelIndex& index : form.ListView1->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Holds one slot per behaviour; a slot ending in _data feeds its rows to the slot of the same
// name. The window, dialogs and folder come from WindowTestCase as form_, dialogs_ and folder_.
class TestUnit1 : public WindowTestCase {
    Q_OBJECT

  private slots:
    void initTestCase();

    void startsEmptyWithDesignerSettings();
    void controlsKeepDesignerPlaces_data();
    void controlsKeepDesignerPlaces();
    void resizingStretchesAlignedControls();
    void tabFollowsDesignerOrder();

    void openAppendsRowsInDialogOrder();
    void droppedGifFilesAreAddedLikeOpen();
    void droppedVideosAndAvifAreAddedToo();
    void filesDroppedOnPreviewAreAddedAndFirstLoaded();
    void selectionStaysReadableUnderAuric_data();
    void selectionStaysReadableUnderAuric();
    void longPathsStayInViewAfterAClick();
    void selectAllSelectsEveryRowAndFocusesList();
    void deleteSelected_data();
    void deleteSelected();
    void deleteWithoutSelectionAsksToSelect();

    void clickLoadsLowestSelectedRow();
    void clickOnEmptySpaceChangesNothing();
    void missingFileIsNamedInStatusLine_data();
    void missingFileIsNamedInStatusLine();
    void undecodableFileListsNoFrames();
    void damagedFileListsWhatArrivedAndSaysWhere();
    void fileThatDisagreesWithItselfSaysSoAndListsAll();
    void singleFrameGifListsOneLabel();
    void corpusAnimationListsItsFrames();
    void malformedFilesBrowseWithoutHarm();

    void frameFollowsFocusedItem();
    void previewIsEmptyBeforeFirstLoad();
    void previewPlacement_data();
    void previewPlacement();
    void spacePlaysAndAnyCommandStops();
    void readoutNamesTheShownFrame();
    void thumbnailsComeForRowsInView();

    void menuOpensAtDropDownMark();
    void menuItemsOpenTheirPages();
    void linkNoProgramTakesIsShown();
    void removingEveryFileShowsNone();
    void commandsNeedWhatTheyActOn();
    void keysTriggerTheirCommands_data();
    void keysTriggerTheirCommands();
    void ctrlAWorksInTheListWithFocus();
    void fullScreenAndEscape();
    void closingKeysCloseTheWindow_data();
    void closingKeysCloseTheWindow();
    void shortcutsWindowListsEveryKey();
    void aboutShowsOneWindowWithoutBlocking();

  private:
    framesmith::testing::ManualClock clock_; // outlives each test's window
    QString fixture(const QString& name, int width, int height, int frameCount);
    void addRows(const QStringList& paths);
};

// QtTest calls this once before the first test, so the resources are registered before a test
// looks at the window.
void TestUnit1::initTestCase() {
    framesmith::ui::initResources();
}

// Writes a GIF of solid frames into the test's folder and returns its path. A failed write gives
// an empty path, which then fails the caller's checks on rows or frames.
QString TestUnit1::fixture(const QString& name, int width, int height, int frameCount) {
    const QString path = folder_->filePath(name);
    if (!framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(width, height, frameCount),
                                              path))
        return {};
    return path;
}

// Queues the answer first, because the click runs the Open command at once and the dialog takes
// the waiting answer. An empty list stands for a cancelled dialog. Adding also selects and loads
// the first of the files, so a caller may find a frame on show without having clicked a row.
void TestUnit1::addRows(const QStringList& paths) {
    dialogs_->openAnswers << paths;
    QTest::mouseClick(form_->Open, Qt::LeftButton);
}

void TestUnit1::startsEmptyWithDesignerSettings() {
    TForm1& form = *form_;
    QCOMPARE(form.windowTitle(), QStringLiteral("Framesmith"));
    QCOMPARE(form.size(), QSize(616, 496));
    QVERIFY(!form.shownFile().image().hasImage());
    QCOMPARE(form.shownFile().frameCount(), 0u);
    QCOMPARE(form.shownFile().currentFrame(), 0);
    QCOMPARE(form.SplitCancelled, false);
    QVERIFY(!form.PngEncoderClsid.isNull());
    // Titles and patterns alternate between the bars: six pairs, the first of which gathers the
    // patterns of the other five.
    QCOMPARE(form.OpenDialog1.filter,
             QStringLiteral("Animations|*.gif;*.webp;*.png;*.apng;*.avif;*.mp4;*.m4v;*.mov;*.webm;*.mkv|"
                            "GIF File|*.gif|WebP File|*.webp|Animated PNG|*.png;*.apng|AVIF File|*.avif|"
                            "Video|*.mp4;*.m4v;*.mov;*.webm;*.mkv"));
    QVERIFY(form.OpenDialog1.allowMultipleFiles);
    QCOMPARE(form.SaveDialog1.filter, QStringLiteral("PNG|*.png"));
    QCOMPARE(form.SaveDialog1.defaultSuffix, QStringLiteral("png"));

    QCOMPARE(form.ListView1->rowCount(), 0);
    QVERIFY(!form.ListView1->showGrid());
    // The first column exists but has no width; paths live in column 1, which is why the row
    // helpers use that index.
    QCOMPARE(form.ListView1->columnWidth(0), 0);
    // The Path column fills the view, so that nothing scrolls sideways.
    QCOMPARE(form.ListView1->columnWidth(1), form.ListView1->viewport()->width());
    QCOMPARE(form.ListView1->horizontalHeaderItem(1)->text(), QStringLiteral("Path"));
    QCOMPARE(form.ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(form.ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(form.ListBox1->count(), 0);
    QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    for (QLabel* label : {form.Label1, form.lblSplitProgressFrameTips, form.lblSplitProgressGIFTips}) {
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->wordWrap());
    }

    const QStringList captions{form.Open->text(),    form.Button7->text(), form.Button4->text(),
                               form.Button5->text(), form.Button8->text(), form.Button2->text(),
                               form.Button3->text()};
    QCOMPARE(captions, (QStringList{"Open", "Select All", "Delete Selected", "Split Selected", "Cancel Split",
                                    "Save Selected Frames", "Save All Frames"}));
    // As large as the widget's designed 19 x 19 place, so the mark is drawn at its own size.
    QCOMPARE(form.ImgList->pixmap().size(), QSize(19, 19));
}

// The first value is the object name that findChild looks up. The rectangles are relative to each
// widget's parent, so Open at y 21 lies 21 pixels below the top of the command row and not of the
// window.
void TestUnit1::controlsKeepDesignerPlaces_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("ListView1") << "ListView1" << QRect(0, 0, 616, 163);
    QTest::newRow("Panel3") << "Panel3" << QRect(0, 163, 616, 92);
    QTest::newRow("Open") << "Open" << QRect(24, 21, 105, 25);
    QTest::newRow("Button7") << "Button7" << QRect(137, 21, 105, 25);
    QTest::newRow("Button4") << "Button4" << QRect(251, 21, 105, 25);
    QTest::newRow("Button5") << "Button5" << QRect(364, 21, 105, 25);
    QTest::newRow("Button8") << "Button8" << QRect(478, 21, 105, 25);
    QTest::newRow("frame status line") << "lblSplitProgressFrameTips" << QRect(3, 55, 610, 14);
    QTest::newRow("file status line") << "lblSplitProgressGIFTips" << QRect(3, 75, 610, 14);
    QTest::newRow("ListBox1") << "ListBox1" << QRect(0, 255, 89, 201);
    QTest::newRow("Panel2") << "Panel2" << designerPreview;
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 456, 616, 40);
    QTest::newRow("Button2") << "Button2" << QRect(4, 6, 127, 25);
    QTest::newRow("Button3") << "Button3" << QRect(137, 6, 96, 25);
    QTest::newRow("ImgList") << "ImgList" << QRect(251, 9, 19, 19);
    QTest::newRow("Label1") << "Label1" << QRect(398, 3, 215, 34);
}

void TestUnit1::controlsKeepDesignerPlaces() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    // Searches the whole tree below the window by object name; renaming a control makes this null
    // and fails the row.
    const auto* widget = form_->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
}

void TestUnit1::resizingStretchesAlignedControls() {
    // The lists and the preview share the growth in the designer's proportions; the command row and the
    // bottom bar keep their heights.
    form_->resize(800, 600);
    // Widths follow 89 to 527: at 800 pixels the frame list gets 89 * 800 / 616 = 115.6, so 116,
    // and the preview the other 684. Of the height, 600 - 92 - 40 = 468 is left for the file list
    // and preview in the ratio 163 to 201, which gives 210 and 258. The preview then starts at 210
    // + 92 = 302.
    QTRY_COMPARE(form_->Panel2->geometry(), QRect(116, 302, 684, 258));
    QCOMPARE(form_->ListView1->geometry(), QRect(0, 0, 800, 210));
    QCOMPARE(form_->ListBox1->geometry(), QRect(0, 302, 116, 258));
    QCOMPARE(form_->Panel1->geometry(), QRect(0, 560, 800, 40));
    // Anchored to the right: the window grew by 184 pixels, so 398 becomes 582 while the width
    // stays 215. The status line below stretches instead, from 610 to 794.
    QCOMPARE(form_->Label1->geometry(), QRect(582, 3, 215, 34));
    QCOMPARE(form_->lblSplitProgressGIFTips->width(), 794);
    QCOMPARE(form_->Open->geometry(), QRect(24, 21, 105, 25));
}

void TestUnit1::tabFollowsDesignerOrder() {
    // With a file shown, so that every command but "Cancel Split" takes the focus.
    addRows({fixture("walk.gif", 8, 8, 3)});
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null in the loop.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Button2->setFocus();
    QStringList visited;
    // Eight controls take the focus, so ten steps go once round and two further, which also shows
    // that the chain closes. Each control is noted before Tab leaves it.
    for (int step = 0; step < 10; ++step) {
        QWidget* focused = QApplication::focusWidget();
        const auto* button = qobject_cast<QPushButton*>(focused);
        // Buttons are noted by caption; the two lists are not push buttons and are noted by object
        // name.
        visited << (button ? button->text() : focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // "Cancel Split" is disabled while no split runs, and Tab passes it by; it keeps its place in the chain.
    QCOMPARE(visited, (QStringList{"Save Selected Frames", "Save All Frames", "ListBox1", "ListView1",
                                   "Delete Selected", "Split Selected", "Select All", "Open",
                                   "Save Selected Frames", "Save All Frames"}));
    // The chain itself still holds the disabled button, so it is checked by its neighbours and not
    // by pressing Tab.
    QCOMPARE(form_->Button7->nextInFocusChain(), form_->Button8);
    QCOMPARE(form_->Button8->nextInFocusChain(), form_->Open);
}

void TestUnit1::openAppendsRowsInDialogOrder() {
    // These paths are only names and no file is written, since rows are added without looking at
    // the disk.
    const QString walk = folder_->filePath("walk.gif");
    const QString jump = folder_->filePath("jump.gif");
    addRows({walk, jump});
    // The grid is off while the list is empty and comes on with the first rows.
    QVERIFY(form_->ListView1->showGrid());
    addRows({walk});
    QCOMPARE(dialogs_->openRequests.size(), 2);
    QVERIFY(dialogs_->openRequests.constFirst().filter.startsWith(
        QStringLiteral("Animations|*.gif;*.webp;*.png;*.apng;*.avif;*.mp4;*.m4v;*.mov;*.webm;*.mkv|")));
    QVERIFY(dialogs_->openRequests.constFirst().filter.contains(QStringLiteral("|GIF File|*.gif|")));
    // A file listed already is chosen, not listed twice; missing files are not looked for when rows are
    // added.
    QCOMPARE(listedPaths(*form_),
             (QStringList{QDir::toNativeSeparators(walk), QDir::toNativeSeparators(jump)}));
    // The repeated file was already in row 0, so that row becomes the selection.
    QCOMPARE(selectedRows(*form_), QList<int>{0});

    addRows({}); // cancelled
    QCOMPARE(form_->ListView1->rowCount(), 2);

    // Ctrl+O is the same command.
    const QString run = folder_->filePath("run.gif");
    dialogs_->openAnswers << QStringList{run};
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    // Two rows were left after the cancelled dialog, so a third shows that the key ran the same
    // command with the new answer.
    QCOMPARE(form_->ListView1->rowCount(), 3);
}

void TestUnit1::droppedGifFilesAreAddedLikeOpen() {
    const QString walk = folder_->filePath("walk.gif");
    const QString loud = folder_->filePath("LOUD.GIF");
    const QString webp = folder_->filePath("clip.webp");
    const QString png = folder_->filePath("clip.Png");
    // Item views receive drag and drop events on their viewport, so that is the target here.
    auto send = [this](const QList<QUrl>& urls) { return dropUrls(form_->ListView1->viewport(), urls); };

    // Refused as a whole, because neither entry counts: one has a foreign suffix, the other ends
    // in .gif but is not a local file.
    QVERIFY(!send({QUrl::fromLocalFile(folder_->filePath("notes.txt")), QUrl("https://example.com/a.gif")}));
    QCOMPARE(form_->ListView1->rowCount(), 0);
    // One usable file is enough for the drop to be taken. The text file is passed over, the rest
    // keep their order, and suffixes match in upper, lower or mixed case.
    QVERIFY(send({QUrl::fromLocalFile(walk), QUrl::fromLocalFile(folder_->filePath("notes.txt")),
                  QUrl::fromLocalFile(loud), QUrl::fromLocalFile(webp), QUrl::fromLocalFile(png)}));
    QCOMPARE(listedPaths(*form_),
             (QStringList{QDir::toNativeSeparators(walk), QDir::toNativeSeparators(loud),
                          QDir::toNativeSeparators(webp), QDir::toNativeSeparators(png)}));
    QVERIFY(form_->ListView1->showGrid());
}

void TestUnit1::droppedVideosAndAvifAreAddedToo() {
    QStringList paths;
    QList<QUrl> urls;
    // One name for each suffix the other drop test leaves out, with one in capitals. The files are
    // never created, so the suffix alone decides.
    for (const char* name : {"a.avif", "b.mp4", "c.M4V", "d.mov", "e.webm", "f.mkv", "g.apng"}) {
        paths << QDir::toNativeSeparators(folder_->filePath(QString::fromLatin1(name)));
        urls << QUrl::fromLocalFile(folder_->filePath(QString::fromLatin1(name)));
    }
    QVERIFY(dropUrls(form_->ListView1->viewport(), urls));
    QCOMPARE(listedPaths(*form_), paths);
}

void TestUnit1::filesDroppedOnPreviewAreAddedAndFirstLoaded() {
    // Gives the list a row and a loaded file beforehand, so the drop has something to replace. The
    // three fixtures have 1, 3 and 2 frames, and the count tells which one is shown.
    addRows({fixture("before.gif", 4, 4, 1)});
    const QString first = fixture("first.gif", 6, 5, 3);
    const QString second = fixture("second.gif", 6, 5, 2);
    QVERIFY(!dropUrls(form_->Panel2, {QUrl::fromLocalFile(folder_->filePath("notes.txt"))}));
    QVERIFY(dropUrls(form_->Panel2, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    // mid(1) leaves out before.gif, which keeps row 0.
    QCOMPARE(listedPaths(*form_).mid(1),
             (QStringList{QDir::toNativeSeparators(first), QDir::toNativeSeparators(second)}));
    // The first dropped file is in row 1, is selected and is the one loaded; the list view alone
    // would show no such difference in the frames.
    QCOMPARE(selectedRows(*form_), QList<int>{1});
    QCOMPARE(form_->shownFile().frameCount(), 3u);
}

void TestUnit1::selectionStaysReadableUnderAuric_data() {
    QTest::addColumn<bool>("frameListFocused");
    QTest::newRow("frame list focused") << true;
    QTest::newRow("GIF list focused") << false;
}

void TestUnit1::selectionStaysReadableUnderAuric() {
    QFETCH(bool, frameListFocused);
    const QPalette plain = QApplication::palette();
    // The style changes the sheet and palette of the whole application. The guard puts both back
    // even when a failing check returns early, so later tests see the plain look.
    const auto restore = qScopeGuard([&] {
        qApp->setStyleSheet({});
        QApplication::setPalette(plain);
    });
    // Checked here because the colour tests below mean nothing if the style was not applied.
    QVERIFY(framesmith::ui::applyVisualStyle(*qApp, QStringLiteral("AURIC")).applied);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    addRows({fixture("four.gif", 8, 8, 4)});
    clickRow(*form_, 0);
    clickFrame(*form_, 2);
    (frameListFocused ? static_cast<QWidget*>(form_->ListBox1) : form_->ListView1)->setFocus();
    QTRY_VERIFY((frameListFocused ? static_cast<QWidget*>(form_->ListBox1) : form_->ListView1)->hasFocus());

    // The gold highlight (the style shades it a little), read off the screen at the right end of each
    // selected row, away from its text.
    const auto isGold = [](const QColor& colour) {
        // The colour is 212, 164, 55. Each channel may be off by up to 15, so a red of 197 to 227
        // still passes.
        const QColor gold("#d4a437");
        return std::abs(colour.red() - gold.red()) < 16 && std::abs(colour.green() - gold.green()) < 16 &&
               std::abs(colour.blue() - gold.blue()) < 16;
    };
    // Both lists have a selected row but only one has the focus. The highlight has to be gold in
    // both, so the data rows swap the focus between them.
    const QRect frameRow = form_->ListBox1->visualItemRect(form_->ListBox1->item(2));
    const QImage frames = form_->ListBox1->viewport()->grab().toImage();
    const QColor frameHighlight = frames.pixelColor(frameRow.right() - 3, frameRow.center().y());
    QVERIFY2(isGold(frameHighlight), qPrintable(frameHighlight.name()));
    const QRect gifRow = form_->ListView1->visualRect(form_->ListView1->model()->index(0, 1));
    const QImage gifs = form_->ListView1->viewport()->grab().toImage();
    const QColor gifHighlight = gifs.pixelColor(gifRow.right() - 3, gifRow.center().y());
    QVERIFY2(isGold(gifHighlight), qPrintable(gifHighlight.name()));
    // And the label itself: some pixel of the row is the dark text colour, not the highlight.
    bool textShows = false;
    // Walks along the middle line of the row until a dark pixel turns up. Gold has a lightness of
    // about 133 on the scale of 255, so anything under 100 cannot be the highlight.
    for (int x = frameRow.left(); x < frameRow.right() && !textShows; ++x)
        textShows = frames.pixelColor(x, frameRow.center().y()).lightness() < 100;
    QVERIFY(textShows);
}

void TestUnit1::longPathsStayInViewAfterAClick() {
    // Two folder names of 40 and 60 letters make the path wider than its column.
    const QString deep = folder_->filePath(QString(40, 'd') + "/" + QString(60, 'e') + "/walk.gif");
    // Both folder levels have to exist before the fixture is written into them.
    QVERIFY(QDir().mkpath(QFileInfo(deep).path()));
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(4, 4, 2), deep));
    addRows({deep, fixture("short.gif", 4, 4, 1)});
    // Going back and forth makes each row current in turn, which is when a view may scroll
    // sideways to bring a wide cell into sight.
    clickRow(*form_, 0);
    clickRow(*form_, 1);
    clickRow(*form_, 0);
    QCOMPARE(form_->ListView1->horizontalScrollBar()->value(), 0);
    // Column 0 has no width, so the path column starts at 0 exactly when nothing has scrolled.
    QCOMPARE(form_->ListView1->horizontalHeader()->sectionViewportPosition(1), 0);
    QCOMPARE(form_->shownFile().frameCount(), 2u);
    // Shown with its middle left out, the whole path in the tooltip.
    const QTableWidgetItem* row = form_->ListView1->item(0, 1);
    QCOMPARE(row->toolTip(), QDir::toNativeSeparators(deep));
    // Makes sure the text really is wider than its column; with a shorter path the scroll checks
    // above would prove nothing.
    QVERIFY(form_->ListView1->fontMetrics().horizontalAdvance(row->text()) >
            form_->ListView1->columnWidth(1));
    QCOMPARE(form_->ListView1->textElideMode(), Qt::ElideMiddle);
}

void TestUnit1::selectAllSelectsEveryRowAndFocusesList() {
    // The focus check below needs an active window, because focusWidget() is null otherwise.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    addRows({"/a.gif", "/b.gif", "/c.gif"});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    QCOMPARE(selectedRows(*form_), (QList<int>{0, 1, 2}));
    QCOMPARE(QApplication::focusWidget(), form_->ListView1);

    // Emptied first, so the rows found afterwards can only come from Ctrl+A.
    form_->ListView1->clearSelection();
    QTest::keyClick(form_->ListView1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(*form_), (QList<int>{0, 1, 2}));
}

// Rows 0 and 2 of /a to /d are selected in the test, so Yes leaves /b and /d and No leaves all
// four. The byKey rows repeat both answers through the Delete key.
void TestUnit1::deleteSelected_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("Yes removes them") << Answer::Yes << false << QStringList{"/b.gif", "/d.gif"};
    QTest::newRow("No keeps them") << Answer::No << false
                                   << QStringList{"/a.gif", "/b.gif", "/c.gif", "/d.gif"};
    QTest::newRow("Delete key, Yes") << Answer::Yes << true << QStringList{"/b.gif", "/d.gif"};
    QTest::newRow("Delete key, No") << Answer::No << true
                                    << QStringList{"/a.gif", "/b.gif", "/c.gif", "/d.gif"};
}

void TestUnit1::deleteSelected() {
    QFETCH(Answer, answer);
    QFETCH(bool, byKey);
    QFETCH(QStringList, remaining);
    const QString loaded = fixture("loaded.gif", 6, 4, 3);
    addRows({loaded});
    clickRow(*form_, 0);
    QCOMPARE(form_->shownFile().frameCount(), 3u);
    // Empties the table directly, without the delete command, so that the loaded file stays on
    // show while its row is gone.
    form_->ListView1->setRowCount(0);
    addRows({"/a.gif", "/b.gif", "/c.gif", "/d.gif"});
    // The file behind this row does not exist, so the click selects it but leaves the three frames
    // loaded before in place.
    clickRow(*form_, 0);
    clickRow(*form_, 2, Qt::ControlModifier);

    // Has to be queued before the command, which asks at once and takes the answer from here.
    dialogs_->confirmAnswers << answer;
    if (byKey) {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // The Delete key belongs to the file list, so the list must have the focus when it is
        // pressed.
        form_->ListView1->setFocus();
        QTest::keyClick(form_->ListView1, Qt::Key_Delete);
    } else {
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
    }
    QCOMPARE(dialogs_->confirmations, QStringList{"Delete selected item?"});
    QCOMPARE(listedPaths(*form_), remaining);
    // The rows and the frame browser are independent: the loaded image stays.
    QCOMPARE(form_->shownFile().frameCount(), 3u);
    QCOMPARE(form_->ListBox1->count(), 3);
}

void TestUnit1::deleteWithoutSelectionAsksToSelect() {
    addRows({"/a.gif"});
    // Adding a file selects its row, so the selection has to be cleared to reach the case under
    // test.
    form_->ListView1->clearSelection();
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QCOMPARE(dialogs_->messages, QStringList{"please select item!"});
    // Without a selection there is only the message; the question whether to delete must not
    // follow it.
    QCOMPARE(dialogs_->confirmations, QStringList());
    QCOMPARE(form_->ListView1->rowCount(), 1);
}

void TestUnit1::clickLoadsLowestSelectedRow() {
    // Two, three and five frames: with different counts, "Total n Frames" tells which file was
    // loaded.
    const QString two = fixture("two.gif", 5, 5, 2);
    const QString three = fixture("three.gif", 5, 5, 3);
    const QString five = fixture("five.gif", 5, 5, 5);
    addRows({two, three, five});
    clickRow(*form_, 2);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 5 Frames"));
    // Ctrl+click on row 1 while row 2 stays selected: the lower of the two is loaded, not the one clicked
    // last.
    clickRow(*form_, 1, Qt::ControlModifier);
    QCOMPARE(selectedRows(*form_), (QList<int>{1, 2}));
    QCOMPARE(form_->shownFile().frameCount(), 3u);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 3 Frames"));
    // Labels count from 1 and have a space on either side, while the frame indexes below count
    // from 0.
    QCOMPARE(frameLabels(*form_), (QStringList{" 1 ", " 2 ", " 3 "}));
    // The designer's 13 pixels, or the height of the desktop's text where that is taller.
    const int rowHeight = form_->ListBox1->visualItemRect(form_->ListBox1->item(2)).height();
    QVERIFY2(rowHeight >= 13 && rowHeight >= form_->ListBox1->fontMetrics().height(),
             qPrintable(QString::number(rowHeight)));
    // The frame shown is the frame chosen, so the frame commands act on it at once.
    QCOMPARE(form_->ListBox1->selectedItems().size(), 1);
    QCOMPARE(form_->ListBox1->currentRow(), 0);
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 0u);
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), QString());

    clickRow(*form_, 2, Qt::ControlModifier | Qt::ShiftModifier);
    // Row 0 joins the rows selected below it and is now the lowest, so two.gif is loaded.
    clickRow(*form_, 0, Qt::ControlModifier);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 2 Frames"));
}

void TestUnit1::clickOnEmptySpaceChangesNothing() {
    addRows({fixture("two.gif", 5, 5, 2)});
    clickRow(*form_, 0);
    QCOMPARE(form_->shownFile().frameCount(), 2u);
    // Five pixels above the lower edge of the view, far below the single row, so the click meets
    // no item.
    const QPoint belowRows(100, form_->ListView1->viewport()->height() - 5);
    QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, belowRows);
    // Such a click must neither load anything nor take away the file on show.
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 2 Frames"));
    QCOMPARE(form_->ListBox1->count(), 2);
}

void TestUnit1::missingFileIsNamedInStatusLine_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("file gone") << "gone.gif";
    // A folder that is named like an animation cannot be read as one, and is reported with the
    // same words as a missing file.
    QTest::newRow("a folder") << "folder.gif";
}

void TestUnit1::missingFileIsNamedInStatusLine() {
    QFETCH(QString, missing);
    QVERIFY(QDir(folder_->path()).mkdir("folder.gif"));
    addRows({fixture("four.gif", 5, 5, 4), folder_->filePath(missing)});
    clickRow(*form_, 0);
    clickRow(*form_, 1);
    const QString shown = QDir::toNativeSeparators(folder_->filePath(missing));
    // The message goes to the status line and not into a box, and the file loaded before stays
    // with its four frames.
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), shown + " does not exist");
    QCOMPARE(dialogs_->messages, QStringList());
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 4 Frames"));
    QCOMPARE(form_->ListBox1->count(), 4);
    QVERIFY(form_->shownFile().image().hasImage());
}

void TestUnit1::undecodableFileListsNoFrames() {
    const QString fake = folder_->filePath("fake.gif");
    QFile text(fake);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The signature is right and the rest is plain text, so the file exists and can be opened but
    // gives no image.
    text.write("GIF89a but nothing after it");
    text.close();
    addRows({fixture("four.gif", 5, 5, 4), fake});
    clickRow(*form_, 0);
    clickRow(*form_, 1);
    // Unlike a missing file, one that cannot be decoded replaces what was shown: no frames, no
    // image, and the reason after the path in the status line.
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 0 Frames"));
    QCOMPARE(form_->shownFile().frameCount(), 0u);
    QCOMPARE(form_->ListBox1->count(), 0);
    QVERIFY(!form_->shownFile().image().hasImage());
    QVERIFY(form_->lblSplitProgressGIFTips->text().startsWith(QDir::toNativeSeparators(fake) + ": "));
    QCOMPARE(dialogs_->messages, QStringList()); // The next file that loads takes the reason away.
    clickRow(*form_, 0);
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), QString());
}

// A cut-off file is browsed with the frames that arrived; the status line says where it broke off, as it says
// why a file did not load, without stopping the user with a box.
void TestUnit1::damagedFileListsWhatArrivedAndSaysWhere() {
    const QString cut = folder_->filePath("cut.gif");
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(framesmith::testing::cutOffGif());
    file.close();
    addRows({cut});
    clickRow(*form_, 0);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 2 Frames"));
    QCOMPARE(form_->ListBox1->count(), 2);
    QVERIFY(form_->shownFile().image().hasImage());
    QCOMPARE(form_->lblSplitProgressGIFTips->text(),
             QDir::toNativeSeparators(cut) + ": data ends in frame 2");
    QCOMPARE(dialogs_->messages, QStringList());
}

void TestUnit1::fileThatDisagreesWithItselfSaysSoAndListsAll() {
    using namespace framesmith::testing;
    // Builds a 2 x 1 animated PNG of two frames with different shades, so that single chunks can
    // be altered before it is written.
    ApngFixture apng;
    apng.width = 2;
    apng.height = 1;
    for (std::uint8_t shade : {20, 40}) {
        ApngFixtureFrame frame;
        frame.width = 2;
        frame.height = 1;
        frame.rows = std::vector<std::uint8_t>(8, shade);
        apng.frames.push_back(frame);
    }
    std::vector<PngChunk> chunks = apngChunks(apng);
    // fdAT chunks carry the data of later animation frames, so only their checksums are made wrong
    // and the rest of the file stays correct.
    for (PngChunk& chunk : chunks)
        chunk.badCrc = chunk.type == "fdAT";
    const QString path = folder_->filePath("stale-crc.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(joinPng(chunks));
    file.close();
    addRows({path});
    clickRow(*form_, 0);
    // Both frames are listed in spite of the wrong checksum; the status line marks the text as a
    // warning and no box appears.
    QCOMPARE(form_->ListBox1->count(), 2);
    QVERIFY2(
        form_->lblSplitProgressGIFTips->text().startsWith(QDir::toNativeSeparators(path) + ": warning: "),
        qPrintable(form_->lblSplitProgressGIFTips->text()));
    QCOMPARE(dialogs_->messages, QStringList());
}

void TestUnit1::singleFrameGifListsOneLabel() {
    addRows({fixture("still.gif", 3, 3, 1)});
    clickRow(*form_, 0);
    // The wording does not change for a single frame.
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 1 Frames"));
    QCOMPARE(frameLabels(*form_), QStringList{" 1 "});
}

void TestUnit1::corpusAnimationListsItsFrames() {
    FRAMESMITH_REQUIRE_CORPUS();
    addRows({framesmith::testing::corpusPath("real/animated-red-blue.gif")});
    clickRow(*form_, 0);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 4 Frames"));
    QCOMPARE(frameLabels(*form_), (QStringList{" 1 ", " 2 ", " 3 ", " 4 "}));
}

void TestUnit1::malformedFilesBrowseWithoutHarm() {
    FRAMESMITH_REQUIRE_CORPUS();
    const QDir hostile(framesmith::testing::corpusPath("hostile"));
    const QStringList names = hostile.entryList({"*.gif"}, QDir::Files, QDir::Name);
    // With an empty list the loop would check nothing and the test would still pass.
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        // Clears the table so that the next file is again row 0. The frames of the previous file
        // stay until the click loads the new one.
        form_->ListView1->setRowCount(0);
        addRows({hostile.filePath(name)});
        clickRow(*form_, 0);
        // Whatever the engine makes of the file, the window agrees with it and still paints.
        QVERIFY2(form_->ListBox1->count() == int(form_->shownFile().frameCount()), qPrintable(name));
        QCOMPARE(form_->Label1->text(),
                 QStringLiteral("Total %1 Frames").arg(form_->shownFile().frameCount()));
        // Where no image could be made, the frame count must be zero too; neither may claim
        // something the other denies.
        if (!form_->shownFile().image().hasImage())
            QCOMPARE(form_->shownFile().frameCount(), 0u);
        if (form_->shownFile().frameCount() > 0) {
            // The click gives the list its focus item, and End then jumps to the last one. A count
            // larger than what can be decoded would show here, since the active frame has to reach
            // count - 1.
            clickFrame(*form_, 0);
            QTest::keyClick(form_->ListBox1, Qt::Key_End);
            QVERIFY2(form_->shownFile().image().activeFrameIndex() == form_->shownFile().frameCount() - 1,
                     qPrintable(name));
        }
        QVERIFY(!grabWindow(*form_).isNull());
    }
}

void TestUnit1::frameFollowsFocusedItem() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    addRows({fixture("four.gif", 8, 8, 4)});
    clickRow(*form_, 0);
    // The 8 x 8 frames are drawn centred at their own size, so this one pixel lies inside the
    // frame and has its colour.
    const QPoint previewCentre = designerPreview.center();
    // The frame is active at once; the preview shows it once it is composed, off the message loop.
    auto shows = [&](int frame) {
        const bool indexed = form_->shownFile().currentFrame() == frame;
        const bool active = form_->shownFile().image().activeFrameIndex() == std::uint32_t(frame);
        const bool drawn = grabWindow(*form_).pixel(previewCentre) ==
                           opaque(framesmith::testing::fixturePaletteColour(frame));
        return indexed && active && drawn;
    };

    clickFrame(*form_, 2);
    QTRY_VERIFY(shows(2));
    QTest::keyClick(form_->ListBox1, Qt::Key_Down);
    QTRY_VERIFY(shows(3));
    QTest::keyClick(form_->ListBox1, Qt::Key_Home);
    QTRY_VERIFY(shows(0));
    QTest::keyClick(form_->ListBox1, Qt::Key_End);
    QTRY_VERIFY(shows(3));
    // The four rows fit into the list together, so one page up from the last item reaches the
    // first.
    QTest::keyClick(form_->ListBox1, Qt::Key_PageUp);
    QTRY_VERIFY(shows(0));
    // Up on the first item has nowhere to go, and frame 0 stays.
    QTest::keyClick(form_->ListBox1, Qt::Key_Up);
    QTRY_VERIFY(shows(0));

    // Items 1 to 3 selected, then Ctrl+click takes item 1 out of the selection but gives it the focus: the
    // focused item decides, not the selected set.
    clickFrame(*form_, 1);
    // Shift extends the selection from item 1 to item 3 and moves the focus to item 3, the frame
    // expected next.
    clickFrame(*form_, 3, Qt::ShiftModifier);
    QTRY_VERIFY(shows(3));
    clickFrame(*form_, 1, Qt::ControlModifier);
    QVERIFY(!form_->ListBox1->item(1)->isSelected());
    QTRY_VERIFY(shows(1));

    // A click on the focused item brings its frame back after something else made another frame active.
    QVERIFY(form_->shownFile().image().selectActiveFrame(framesmith::imaging::frameDimensionTime, 3).ok());
    // Item 1 already has the focus, so no change of item is reported; the click alone has to bring
    // its frame back.
    clickFrame(*form_, 1, Qt::ControlModifier);
    QTRY_VERIFY(shows(1));

    // Loading another file shows and chooses its first frame.
    clickRow(*form_, 0);
    QCOMPARE(form_->shownFile().currentFrame(), 0);
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 0u);
    QCOMPARE(form_->ListBox1->selectedItems().size(), 1);
    QVERIFY(form_->ListBox1->item(0)->isSelected());
}

void TestUnit1::previewIsEmptyBeforeFirstLoad() {
    // No frame, only the invitation in the middle: above and below its line the preview is bare.
    QCOMPARE(form_->Panel2->placeholder(), QStringLiteral("Open or drop animations here"));
    const QImage window = grabWindow(*form_);
    // The corner of the preview is away from the text, so its colour serves as the background to
    // compare with.
    const QRgb background = window.pixel(designerPreview.topLeft());
    const int textBand = form_->Panel2->fontMetrics().height();
    const int middle = designerPreview.center().y();
    bool textDrawn = false;
    // Samples every fourth pixel in both directions and skips the band of one text height above
    // and below the middle, where the invitation is drawn.
    for (int y = designerPreview.top(); y <= designerPreview.bottom(); y += 4) {
        for (int x = designerPreview.left(); x <= designerPreview.right(); x += 4) {
            if (std::abs(y - middle) > textBand)
                QCOMPARE(window.pixel(x, y), background);
        }
    }
    // Here a single differing pixel is enough, so the columns are searched without gaps in the
    // middle band and the search stops at the first hit.
    for (int x = designerPreview.left(); x <= designerPreview.right() && !textDrawn; ++x) {
        for (int y = middle - textBand / 2; y <= middle + textBand / 2; ++y)
            textDrawn = textDrawn || window.pixel(x, y) != background;
    }
    QVERIFY(textDrawn);
    // Once the list holds a file, even one that shows nothing, the invitation has been taken up.
    addRows({"/gone.gif"});
    // The file does not exist and nothing is shown, yet a row in the list is enough to remove the
    // text.
    QCOMPARE(form_->Panel2->placeholder(), QString());
}

void TestUnit1::previewPlacement_data() {
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRect>("drawn");
    // Panel2 is 527 x 201 at 89,255; a frame that does not fit is scaled down keeping its proportions, and
    // halves of odd margins are truncated.
    QTest::newRow("smaller: own size, centred") << QSize(40, 31) << QRect(332, 340, 40, 31);
    // Scaled by the width: 20 * 527 / 700 gives 15 rows, and (201 - 15) / 2 = 93 puts the top at
    // 255 + 93 = 348.
    QTest::newRow("wider only") << QSize(700, 20) << QRect(89, 348, 527, 15);
    // Scaled by the height: 30 * 201 / 300 gives 20 columns. The margin is 507 / 2 = 253.5, cut to
    // 253, so the left edge is at 89 + 253 = 342.
    QTest::newRow("taller only") << QSize(30, 300) << QRect(342, 255, 20, 201);
    // The height of 175 would fit, but it has to shrink along with the width: 175 * 527 / 1000
    // gives 92, and half of the remaining 109 is cut to 54, so the top is at 309.
    QTest::newRow("wider, once squeezed to 527x175") << QSize(1000, 175) << QRect(89, 309, 527, 92);
    // The mirror case: the width of 472 would fit, but the height forces 472 * 201 / 298 = 318,
    // and (527 - 318) / 2 is cut to 104, so the left edge is at 193.
    QTest::newRow("taller, once squeezed to 472x201") << QSize(472, 298) << QRect(193, 255, 318, 201);
    QTest::newRow("exactly the panel") << QSize(527, 201) << designerPreview;
}

void TestUnit1::previewPlacement() {
    QFETCH(QSize, imageSize);
    QFETCH(QRect, drawn);
    // Taken before the load, while the corner is still bare; a frame that fills the panel would
    // cover it.
    const QRgb background = grabWindow(*form_).pixel(designerPreview.topLeft());
    addRows({fixture("frame.gif", imageSize.width(), imageSize.height(), 1)});
    clickRow(*form_, 0);
    const QImage window = grabWindow(*form_);
    const QRgb frame = opaque(framesmith::testing::fixturePaletteColour(0));

    // Inside, a little off the corners (the marker pixel sits at the frame's top left).
    const QRect inner = drawn.adjusted(2, 2, -2, -2);
    for (const QPoint& corner : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
        QCOMPARE(window.pixel(corner), frame);
    // The middle of each side, on the outermost column or row, pins the rectangle exactly: one
    // pixel too small and one of these points shows the background.
    for (const QPoint& edge :
         {QPoint(drawn.left(), drawn.center().y()), QPoint(drawn.right(), drawn.center().y()),
          QPoint(drawn.center().x(), drawn.top()), QPoint(drawn.center().x(), drawn.bottom())})
        QCOMPARE(window.pixel(edge), frame);
    // Just outside, wherever that is still the panel.
    const QPoint outside[] = {{drawn.left() - 1, drawn.center().y()},
                              {drawn.right() + 1, drawn.center().y()},
                              {drawn.center().x(), drawn.top() - 1},
                              {drawn.center().x(), drawn.bottom() + 1}};
    // A frame as wide or as high as the panel has its neighbour points outside the preview, in
    // other controls, and those are skipped.
    for (const QPoint& point : outside) {
        if (designerPreview.contains(point))
            QCOMPARE(window.pixel(point), background);
    }
}

void TestUnit1::spacePlaysAndAnyCommandStops() {
    // With the manual clock no real time passes. Playback leaves the delay it waits for in
    // pending, and the next frame comes only when the test calls elapse().
    form_->usePlaybackClock(clock_);
    auto* play = form_->findChild<QToolButton*>("playButton");
    QVERIFY(play != nullptr);
    addRows({fixture("one.gif", 8, 8, 1), fixture("four.gif", 8, 8, 4)});
    clickRow(*form_, 0);
    QVERIFY(!play->isEnabled()); // nothing to play in a single frame
    clickRow(*form_, 1);
    QVERIFY(play->isEnabled());
    clickFrame(*form_, 1);
    // As well as the frame index, active frame and painted colour, the current row of the frame
    // list has to follow playback.
    auto shows = [&](int frame) {
        return form_->ListBox1->currentRow() == frame && form_->shownFile().currentFrame() == frame &&
               form_->shownFile().image().activeFrameIndex() == std::uint32_t(frame) &&
               grabWindow(*form_).pixel(designerPreview.center()) ==
                   opaque(framesmith::testing::fixturePaletteColour(frame));
    };

    // From the frame shown on, the frame list following; the fixture's frames last 100 ms each.
    QTest::keyClick(form_->ListBox1, Qt::Key_Space);
    QVERIFY(form_->playing());
    // The wait for the next frame may be set up only from the message loop, hence the patient
    // check before pending is read.
    QTRY_VERIFY(clock_.pending.has_value());
    QCOMPARE(*clock_.pending, std::chrono::milliseconds(100));
    QVERIFY(shows(1));
    // Ends the 100 ms wait at once, which moves playback from frame 1 to frame 2.
    clock_.elapse();
    QTRY_VERIFY(shows(2));
    QVERIFY(form_->ListBox1->item(2)->isSelected());
    // Space again stops where it is, the play control starts again.
    QTest::keyClick(form_->ListBox1, Qt::Key_Space);
    QVERIFY(!form_->playing());
    // Stopping also has to drop the outstanding wait, or the frame would still move on after the
    // stop.
    QVERIFY(!clock_.pending.has_value());
    QVERIFY(shows(2));
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(form_->playing());
    QTRY_VERIFY(clock_.pending.has_value());
    // Select All has nothing to do with playback, yet using it stops the animation on the frame
    // shown.
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    QVERIFY(!form_->playing());
    QVERIFY(!clock_.pending.has_value());
    QVERIFY(shows(2));
}

void TestUnit1::readoutNamesTheShownFrame() {
    framesmith::testing::FixtureGif gif = framesmith::testing::solidFramesGif(30, 20, 3);
    // Only the middle frame gets a delay of zero; the first keeps the fixture's ten hundredths,
    // which the readout gives as 0.10 s.
    gif.frames[1].delayCentiseconds = 0;
    const QString path = folder_->filePath("three.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(gif, path));
    addRows({path});
    clickRow(*form_, 0);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 3 Frames"));
    QCOMPARE(form_->Label1->toolTip(), QStringLiteral("Frame 1 of 3, 30 x 20, delay 0.10 s"));
    clickFrame(*form_, 1);
    // The readout follows the frame from the message loop. It names the stored delay of zero and,
    // in brackets, the one used for playing.
    QTRY_COMPARE(form_->Label1->toolTip(),
                 QStringLiteral("Frame 2 of 3, 30 x 20, delay 0.00 s (played as 0.10 s)"));
    QCOMPARE(form_->Panel2->toolTip(), form_->Label1->toolTip());
}

void TestUnit1::thumbnailsComeForRowsInView() {
    // With 200 frames the last row is far out of view, which the checks on row 199 depend on.
    addRows({fixture("long.gif", 16, 12, 200)});
    clickRow(*form_, 0);
    // Reads the middle pixel of a row's icon. A row without one gives 0, which has no alpha and so
    // cannot equal a colour from opaque(), and the waiting checks go on until the thumbnail is
    // there.
    auto thumbnailColour = [this](int row) {
        const QPixmap thumbnail = form_->ListBox1->item(row)->icon().pixmap(QSize(36, 24));
        return thumbnail.isNull() ? QRgb(0)
                                  : thumbnail.toImage().pixel(thumbnail.width() / 2, thumbnail.height() / 2);
    };
    QTRY_COMPARE(thumbnailColour(0), opaque(framesmith::testing::fixturePaletteColour(0)));
    QTRY_COMPARE(thumbnailColour(3), opaque(framesmith::testing::fixturePaletteColour(3)));
    QCOMPARE(form_->ListBox1->item(0)->text(), QStringLiteral(" 1 "));
    // Rows out of view get theirs only once scrolled to.
    QVERIFY(form_->ListBox1->item(199)->icon().isNull());
    form_->ListBox1->scrollToBottom();
    QTRY_COMPARE(thumbnailColour(199), opaque(framesmith::testing::fixturePaletteColour(199)));
    QCOMPARE(form_->ListBox1->item(199)->text(), QStringLiteral(" 200 "));
}

void TestUnit1::menuOpensAtDropDownMark() {
    const QStringList items{form_->PopupMenu1->actions()[0]->text(), form_->PopupMenu1->actions()[1]->text(),
                            form_->PopupMenu1->actions()[2]->text()};
    QCOMPARE(items, (QStringList{"Online Help", "Check For Update", "About"}));

    QTest::mouseClick(form_->ImgList, Qt::LeftButton);
    QTRY_VERIFY(form_->PopupMenu1->isVisible());
    // Hidden again before the right click, because a menu left open would satisfy the next check
    // by itself.
    form_->PopupMenu1->hide();

    // The event carries the point twice, in the widget's coordinates and on the screen; the menu
    // opens at the screen position, so its rectangle has to contain that point.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 form_->ImgList->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form_->ImgList, &rightClick);
    QTRY_VERIFY(form_->PopupMenu1->isVisible());
    QVERIFY(form_->PopupMenu1->geometry().contains(form_->ImgList->mapToGlobal(QPoint(5, 5))));
    form_->PopupMenu1->hide();
}

void TestUnit1::menuItemsOpenTheirPages() {
    // Collects the addresses the window asks the desktop to open, so no browser starts during the
    // test. It has to exist before the menu items are triggered.
    framesmith::testing::RecordingLinkOpener desktop;
    form_->OnlineHelp1->trigger();
    form_->CheckForUpdate1->trigger();
    QCOMPARE(desktop.opened, (QList<QUrl>{QUrl(framesmith::UnitConst::userGuideUrl()),
                                          QUrl(framesmith::UnitConst::productPageUrl())}));
}

void TestUnit1::linkNoProgramTakesIsShown() {
    framesmith::testing::RecordingLinkOpener desktop;
    // The desktop now refuses each link, and the window has to pass the address to the dialogs so
    // that the user can still see it.
    desktop.desktopTakesLinks = false;
    form_->OnlineHelp1->trigger();
    form_->CheckForUpdate1->trigger();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_F1);
    // Three entries for three refusals; the last comes from F1, which opens the same page as
    // Online Help.
    QCOMPARE(dialogs_->unopenedLinks,
             (QStringList{framesmith::UnitConst::userGuideUrl(), framesmith::UnitConst::productPageUrl(),
                          framesmith::UnitConst::userGuideUrl()}));
}

void TestUnit1::removingEveryFileShowsNone() {
    const QString walk = fixture("walk.gif", 8, 8, 4);
    addRows({walk, fixture("jump.gif", 8, 8, 2)});
    // No row has been clicked yet: the first file added is loaded on its own.
    QCOMPARE(form_->shownFile().frameCount(), 4u);
    QVERIFY(form_->windowTitle().startsWith("walk.gif"));
    // Removing some rows leaves the file shown, as it always has.
    clickRow(*form_, 1);
    dialogs_->confirmAnswers << Answer::Yes;
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QCOMPARE(form_->ListView1->rowCount(), 1);
    // The click loaded jump.gif with two frames. Its row is now gone, but its frames stay because
    // walk.gif is still listed.
    QCOMPARE(form_->shownFile().frameCount(), 2u);

    // Calls the handler behind Select All directly, so the second deletion empties the list.
    form_->Button7Click();
    dialogs_->confirmAnswers << Answer::Yes;
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QCOMPARE(form_->ListView1->rowCount(), 0);
    // An empty list puts the window back as it started: plain title, no image or readout, and the
    // invitation in the preview again.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Framesmith"));
    QVERIFY(!form_->shownFile().image().hasImage());
    QCOMPARE(form_->shownFile().frameCount(), 0u);
    QCOMPARE(form_->ListBox1->count(), 0);
    QVERIFY(form_->Panel2->frame().isNull());
    QCOMPARE(form_->Panel2->readout(), QString());
    QCOMPARE(form_->Label1->text(), QString());
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), QString());
    QCOMPARE(form_->Panel2->placeholder(), QStringLiteral("Open or drop animations here"));
    // The commands that need files or frames are off again, and Open, checked below, has to stay
    // on.
    for (QPushButton* command :
         {form_->Button7, form_->Button4, form_->Button5, form_->Button2, form_->Button3})
        QVERIFY2(!command->isEnabled(), qPrintable(command->text()));
    QVERIFY(!form_->SaveAsSpriteSheet1->isEnabled());
    QVERIFY(form_->Open->isEnabled());
    QCOMPARE(dialogs_->messages, QStringList());
}

// Each command is on exactly when it has something to act on: files for the list's, frames for the saves'.
void TestUnit1::commandsNeedWhatTheyActOn() {
    // One command for the list and two that save frames; the three states are compared together so
    // that none can change unnoticed.
    const auto enabled = [this] {
        return QList<bool>{form_->Button7->isEnabled(), form_->Button2->isEnabled(),
                           form_->SaveAsSpriteSheet1->isEnabled()};
    };
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    const QString broken = folder_->filePath("broken.gif");
    QFile file(broken);
    // Readable but not an image, so the file earns a row without giving any frames.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not an image") > 0);
    file.close();
    addRows({broken});
    // A listed file turns on Select All only; the saves wait for frames, which the next file
    // brings.
    QCOMPARE(enabled(), (QList<bool>{true, false, false}));
    addRows({fixture("walk.gif", 8, 8, 3)});
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
}

void TestUnit1::keysTriggerTheirCommands_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("caption"); // of the folder picker or save dialog the command opens
    // Loading a file chooses its first frame. With exactly one chosen, Ctrl+S asks for a file name
    // in the save dialog, while saving all frames asks for a folder.
    QTest::newRow("Ctrl+S, one frame") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save dialog";
    QTest::newRow("Ctrl+Shift+S") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << "Select Directory";
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << "open dialog";
}

void TestUnit1::keysTriggerTheirCommands() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, caption);
    addRows({fixture("walk.gif", 8, 8, 3)});
    form_->ListBox1->setFocus();
    // No answer is queued for the dialog this opens, so it counts as cancelled and only the
    // request is recorded.
    QTest::keySequence(form_.get(), key);
    if (caption == "save dialog")
        QCOMPARE(dialogs_->saveRequests.size(), 1);
    else if (caption == "open dialog")
        QCOMPARE(dialogs_->openRequests.size(), 2);
    else
        QCOMPARE(dialogs_->directoryCaptions, QStringList{caption});
    // Every dialog was answered as cancelled: nothing else happened.
    dialogs_->unexpected.clear();
    QCOMPARE(dialogs_->messages, QStringList());
}

void TestUnit1::ctrlAWorksInTheListWithFocus() {
    addRows({fixture("walk.gif", 8, 8, 3), fixture("jump.gif", 8, 8, 2)});
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->ListBox1->setFocus();
    // Ctrl+A acts on the list that has the focus: three frames are selected here while the file
    // list keeps only row 0, which adding the files had chosen.
    QTest::keySequence(form_->ListBox1, QKeySequence::SelectAll);
    QCOMPARE(form_->ListBox1->selectedItems().size(), 3);
    QCOMPARE(selectedRows(*form_), QList<int>{0});
    form_->ListView1->setFocus();
    QTest::keySequence(form_->ListView1, QKeySequence::SelectAll);
    QCOMPARE(selectedRows(*form_), (QList<int>{0, 1}));
}

void TestUnit1::fullScreenAndEscape() {
    addRows({fixture("walk.gif", 8, 8, 3)});
    // The manual clock keeps playback waiting on its frame, so it stops only through Escape.
    form_->usePlaybackClock(clock_);
    QTest::keyClick(form_.get(), Qt::Key_F11);
    QTRY_VERIFY(form_->isFullScreen());
    form_->togglePlayback();
    QVERIFY(form_->playing());
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    // One press does both: playback stops at once, while leaving full screen may take the window
    // system a moment and is waited for.
    QVERIFY(!form_->playing());
    QTRY_VERIFY(!form_->isFullScreen());
    // Escape with nothing to leave does no harm.
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QVERIFY(form_->isVisible());
}

void TestUnit1::closingKeysCloseTheWindow_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void TestUnit1::closingKeysCloseTheWindow() {
    QFETCH(QKeySequence, key);
    // The shortcut acts only in the active window, so the test waits for that before sending the
    // keys.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keySequence(form_.get(), key);
    QTRY_VERIFY(!form_->isVisible());
}

void TestUnit1::shortcutsWindowListsEveryKey() {
    // In the menu beside the others, and on Ctrl+?.
    QVERIFY(form_->PopupMenu1->actions().contains(form_->KeyboardShortcuts1));
    QCOMPARE(form_->KeyboardShortcuts1->text(), QStringLiteral("Keyboard Shortcuts"));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keySequence(form_.get(), QKeySequence(Qt::CTRL | Qt::Key_Question));
    // The window is created as a child of the main window, so it can be found and counted there.
    // Exactly one may exist after the key.
    const QList<framesmith::ui::ShortcutsWindow*> windows =
        form_->findChildren<framesmith::ui::ShortcutsWindow*>();
    QCOMPARE(windows.size(), 1);
    QTRY_VERIFY(windows.front()->isVisible());
    QVERIFY(!windows.front()->isModal());
    QStringList listed;
    const QTableWidget* table = windows.front()->table();
    // Joins command and keys as "name = keys", so a wrong pairing fails as well as a missing row.
    for (int row = 0; row < table->rowCount(); ++row)
        listed << table->item(row, 0)->text() + " = " + table->item(row, 1)->text();
    for (const char* line :
         {"Online Help = F1", "Keyboard Shortcuts = Ctrl+?, Ctrl+Shift+?", "Open = Ctrl+O",
          "Save Selected Frames = Ctrl+S", "Save All Frames = Ctrl+Shift+S",
          "Select all files (in the GIF list) = Ctrl+A", "Select all frames (in the frame list) = Ctrl+A",
          "Delete selected files (in the GIF list) = Del", "Fit to the preview = Ctrl+0",
          "Actual size = Ctrl+1", "Full screen = F11", "Leave full screen, stop playback = Esc",
          "Close the window = Ctrl+W", "Quit = Ctrl+Q", "Play or stop = Space"})
        QVERIFY2(listed.contains(QString::fromUtf8(line)),
                 qPrintable(QString::fromUtf8(line) + " not in: " + listed.join(" | ")));
    // Asked again, the one window comes forward.
    form_->KeyboardShortcuts1->trigger();
    // Still one child, so the existing window is used again instead of a second being built.
    QCOMPARE(form_->findChildren<framesmith::ui::ShortcutsWindow*>().size(), 1);
}

void TestUnit1::aboutShowsOneWindowWithoutBlocking() {
    // The main window is the parent and so owns this object; the test must not delete it.
    auto* about = new TfrmAbout(*dialogs_, form_.get());
    form_->setAboutWindow(about);
    // Handing the window over must not show it; only the About command does.
    QVERIFY(!about->isVisible());
    form_->About1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QVERIFY(!about->isModal());
    // Triggered a second time while the window is open, and the count of one shows that no other
    // is made.
    form_->About1->trigger();
    QCOMPARE(form_->findChildren<TfrmAbout*>().size(), 1);
    QVERIFY(about->isVisible());
    // The main window still takes commands while About is open.
    addRows({"/a.gif"});
    // The click on Open went through, which a modal about window would have blocked.
    QCOMPARE(form_->ListView1->rowCount(), 1);
}

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
