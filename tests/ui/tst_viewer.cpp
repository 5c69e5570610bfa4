// The frame browser's state rules: what is chosen and shown after a load, the keys and the wheel, the zoom
// per file, the title, Save As's suggestion, Cancel Split's state and the smallest window.
#include "ClickableImage.h"
#include "FramePreview.h"
#include "FrameStep.h"
#include "GifDropList.h"
#include "GifFixture.h"
#include "RawGif.h"
#include "Resources.h"
#include "ScriptedDialogs.h"
#include "SplitterGrip.h"
#include "Unit1.h"
#include "VisualStyle.h"
#include "WindowTestCase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using framesmith::testing::ScriptedDialogs;
using framesmith::ui::Answer;
using framesmith::ui::FrameStep;

// Most tests drive a real TForm1 window with synthetic mouse, key and wheel events, then compare
// what its widgets, shownFile() and the scripted dialogs report. A test writes small GIFs into
// folder_ and opens them through addRows; folder_, form_ and dialogs_ are inherited from
// WindowTestCase. A dialog's answer has to be queued in dialogs_ before the click that opens it,
// because the answer is taken while the click is handled. Work that runs beside the window is
// awaited with the QTRY_ macros, which keep the event loop turning until the condition holds or
// time runs out. Qt Test runs a test once for each row that the function of the same name ending
// in _data adds.
Q_DECLARE_METATYPE(FrameStep)

namespace {

// visualRect gives viewport coordinates, so the point is meant for events sent to
// view->viewport(), not to the view itself.
QPoint rowCentre(QAbstractItemView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

// The click goes to the viewport, because that is the widget on which an item view receives its
// mouse events. Column 1 holds the path.
void clickRow(TForm1& form, int row) {
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(form.ListView1, row, 1));
}

// The row has to lie wholly inside the viewport: one cut off at the upper or lower edge counts as
// out of view.
bool rowInView(QListWidget& list, int row) {
    return list.viewport()->rect().contains(list.visualItemRect(list.item(row)));
}

// A delta of 120 is one notch of an ordinary wheel, and a negative one turns it towards the user.
// sendEvent returns only after the event is handled, so the caller can compare state on its next
// line, and the event may live on the stack.
void wheel(QWidget& target, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(target.rect().center());
    QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &event);
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each sRGB channel is
// made linear before it is weighted, and the three weights add up to 1.
double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The order of the two colours does not matter. Equal colours give 1, and black on white gives the
// largest value, (1 + 0.05) / (0 + 0.05) = 21.
double contrast(QRgb a, QRgb b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The contrast of what a control draws against what is behind it, as the eye meets it on screen: the colour
// covering most of the control is its ground, and the pixel standing out most from it its text or symbol.
double drawnContrast(QWidget& control) {
    // RGB32 has every pixel opaque, so pixels of one colour share one key in the counts.
    const QImage pixels = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[pixels.pixel(x, y)];
    // The first colour counted replaces this black, since its count is above 0. When two colours
    // cover equally many pixels, the one the hash yields first is the ground.
    QRgb ground = 0;
    int most = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        if (count.value() > most) {
            most = count.value();
            ground = count.key();
        }
    }
    // A control drawn in one flat colour, or with no pixels at all, stays at 1.0 and so fails any
    // readable minimum.
    double best = 1.0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        best = std::max(best, contrast(ground, count.key()));
    return best;
}

// Presses the left button at from on grip, moves by, and lets go: a drag as the mouse makes it.
void drag(QWidget& grip, QPoint from, QPoint by) {
    // The buttons argument is what is held down once the event has happened: the left button for
    // the press and the move, none for the release. Positions are local to the grip and are mapped
    // to the screen when each event is sent.
    const auto send = [&grip](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(grip.mapToGlobal(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&grip, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test has to be declared there,
// while helpers stay under plain private. The tests count on starting with an empty list and no
// recorded dialogs: titleNamesTheFileShown, for one, first expects the bare program title.
class TestViewer : public WindowTestCase {
    Q_OBJECT

  private slots:
    void frameStepsStopAtTheEnds_data();
    void frameStepsStopAtTheEnds();

    void loadChoosesTheShownFrameAndKeepsItInView();
    void lastFrameStaysInViewWhenThumbnailsArrive();
    void thumbnailsFollowTheColumnBesideTheirNumbers_data();
    void thumbnailsFollowTheColumnBesideTheirNumbers();
    void zoomStartsFittedForEachFile();
    void gifListKeysLoadTheHighlightedFile_data();
    void gifListKeysLoadTheHighlightedFile();
    void frameKeysStepOverListAndPreview_data();
    void frameKeysStepOverListAndPreview();
    void plainWheelOverPreviewStepsFrames();
    void fileListedAlreadyIsChosenNotAdded_data();
    void fileListedAlreadyIsChosenNotAdded();
    void titleNamesTheFileShown();
    void saveAsSuggestsNameAndLastFolder();
    void cancelSplitOnlyWhileASplitRuns();
    void closingDuringSplitAnsweredNoGoesOn();
    void shrinksToItsMinimumWithEveryCommandInReach();
    void everyControlReadsUnderAuric();
    void readoutShowsFrameDelaySizeAndZoom();
    void splittersShareRoomAndAreRemembered();
    void eachDialogStartsWhereItWasLeft();
    void splitShowsProgressAndEachFilesOutcome();
    void bigFileShownBeforeItsCheckEndsWhereABadCodeDoes();
    void textTakesTheDesktopSizeInTheDesignerPlaces();

  private:
    QString fixture(const QString& name, int width, int height, int frameCount);
    void addRows(const QStringList& paths);
};

// Returns the full path of the GIF written, or an empty string when writing fails. A name may
// contain a subfolder; eachDialogStartsWhereItWasLeft makes that folder first.
QString TestViewer::fixture(const QString& name, int width, int height, int frameCount) {
    const QString path = folder_->filePath(name);
    if (!framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(width, height, frameCount),
                                              path))
        return {};
    return path;
}

// Goes through the Open button as a user would. The answer is queued first because the dialog asks
// for it during the click. The tests read shownFile() straight after this returns, so they also
// require that a file is loaded within the click.
void TestViewer::addRows(const QStringList& paths) {
    dialogs_->openAnswers << paths;
    QTest::mouseClick(form_->Open, Qt::LeftButton);
}

void TestViewer::frameStepsStopAtTheEnds_data() {
    // The type given here has to be the one QFETCH names in the test, and FrameStep has to be a
    // known metatype to be a column.
    QTest::addColumn<FrameStep>("step");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    // Ten frames, pages of four.
    QTest::newRow("next") << FrameStep::Next << 3 << 4;
    QTest::newRow("next at the last") << FrameStep::Next << 9 << 9;
    QTest::newRow("previous at the first") << FrameStep::Previous << 0 << 0;
    // 8 + 4 would be 12, past the last of ten frames, so the step stops at 9.
    QTest::newRow("page forward near the end") << FrameStep::PageForward << 8 << 9;
    QTest::newRow("page back") << FrameStep::PageBack << 5 << 1;
    // 2 - 4 would be -2, so the step stops at 0, whereas a page back from 5 has room and lands on
    // 1.
    QTest::newRow("page back near the start") << FrameStep::PageBack << 2 << 0;
    QTest::newRow("first") << FrameStep::First << 6 << 0;
    QTest::newRow("last") << FrameStep::Last << 0 << 9;
}

// Calls frameAfterStep directly with the step, the current frame, the frame count and the page
// size. Each row is also run with a count of 0.
void TestViewer::frameStepsStopAtTheEnds() {
    QFETCH(FrameStep, step);
    QFETCH(int, current);
    QFETCH(int, expected);
    QCOMPARE(framesmith::ui::frameAfterStep(step, current, 10, 4), expected);
    QCOMPARE(framesmith::ui::frameAfterStep(step, 0, 0, 4), -1); // no frames, nowhere to go
}

void TestViewer::loadChoosesTheShownFrameAndKeepsItInView() {
    addRows({fixture("long.gif", 8, 8, 120)});
    // Leaves the first file's list at its end, so a scroll position carried over to the second
    // file would put row 0 out of view.
    form_->ListBox1->scrollToBottom();
    addRows({fixture("other.gif", 8, 8, 90)});
    QCOMPARE(form_->shownFile().frameCount(), 90u);
    QCOMPARE(form_->ListBox1->currentRow(), 0);
    QCOMPARE(form_->ListBox1->selectedItems().size(), 1);
    QVERIFY(rowInView(*form_->ListBox1, 0));
    QCOMPARE(form_->shownFile().currentFrame(), 0);
    // Save Selected Frames finds the frame shown chosen.
    dialogs_->saveAnswers << QString();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(dialogs_->messages, QStringList());
    // A save request, not a folder request, shows that exactly one frame was chosen: with several
    // chosen, Button2 asks for a folder, as eachDialogStartsWhereItWasLeft relies on.
    QCOMPARE(dialogs_->saveRequests.size(), 1);
}

// Setting icons can change row heights and so move the list under the user. The test jumps to the
// last of 300 rows and checks that it is in view both before and after the icons come.
void TestViewer::lastFrameStaysInViewWhenThumbnailsArrive() {
    addRows({fixture("three hundred.gif", 16, 12, 300)});
    QCOMPARE(form_->shownFile().frameCount(), 300u);
    form_->ListBox1->setFocus();
    QTest::keyClick(form_->ListBox1, Qt::Key_End);
    QCOMPARE(form_->ListBox1->currentRow(), 299);
    QVERIFY(rowInView(*form_->ListBox1, 299));
    // The rows in view get their thumbnails; the row chosen stays where the user sees it.
    QTRY_VERIFY(!form_->ListBox1->item(299)->icon().isNull());
    // Turns the event loop a little longer, so that thumbnails arriving after the one for row 299
    // also have their chance to shift the list.
    QTest::qWait(50);
    QVERIFY(rowInView(*form_->ListBox1, 299));
}

void TestViewer::thumbnailsFollowTheColumnBesideTheirNumbers_data() {
    // Pixels by which the edge is moved. It starts at x = 89, as
    // splittersShareRoomAndAreRemembered checks, so -400 asks for more than there is and leaves
    // the list at its narrowest, where no thumbnails are shown.
    QTest::addColumn<int>("edgeMove");
    QTest::addColumn<bool>("thumbnails");
    // The frame list's edge dragged from the designer's place.
    QTest::newRow("narrowest") << -400 << false;
    QTest::newRow("designer's") << 0 << true;
    QTest::newRow("widened") << 150 << true;
}

void TestViewer::thumbnailsFollowTheColumnBesideTheirNumbers() {
    QFETCH(int, edgeMove);
    QFETCH(bool, thumbnails);
    for (framesmith::ui::SplitterGrip* grip : form_->findChildren<framesmith::ui::SplitterGrip*>()) {
        // A grip taller than wide moves an edge sideways, which is the frame list's edge; the
        // other grip is left alone.
        if (grip->height() > grip->width())
            grip->moveEdge(edgeMove);
    }
    // Applies the new widths now instead of at the next layout event, so the list has its final
    // width before the file is loaded and the icon size is read.
    form_->layout()->activate();
    addRows({fixture("wide frames.gif", 64, 36, 120)});
    QListWidget& list = *form_->ListBox1;
    const QSize icon = list.iconSize();
    // An empty icon size is how the list shows numbers alone, without thumbnails.
    QCOMPARE(!icon.isEmpty(), thumbnails);
    // They take most of a column the user widened, not a fixed few pixels.
    if (edgeMove > 0)
        QVERIFY(icon.width() > list.width() / 2);
    // The largest number fits beside its thumbnail, and rows keep a gap between thumbnails.
    const QRect row = list.visualItemRect(list.item(119));
    // Row 119 is the last of the 120 frames and carries the largest number, so if its text fits
    // beside the icon, the others do too.
    QVERIFY(list.fontMetrics().horizontalAdvance(list.item(119)->text()) + icon.width() <= row.width());
    QVERIFY(row.height() >= icon.height() + 4);
    if (thumbnails)
        QTRY_VERIFY(!list.item(0)->icon().isNull());
}

// zoom() is empty while the preview fits the frame to itself and holds a value once the user has
// chosen a zoom; scale() is the factor in use either way. The test sets a zoom on one file and
// expects it gone both on a new file and on return to the first.
void TestViewer::zoomStartsFittedForEachFile() {
    addRows({fixture("tiny.gif", 16, 16, 2)});
    form_->Panel2->showActualSize();
    for (int step = 0; step < 8; ++step)
        form_->Panel2->zoomIn();
    // Eight steps up from actual size, 1.0, end at exactly 16.0, a value the fitted preview of the
    // next file cannot be confused with.
    QCOMPARE(form_->Panel2->scale(), 16.0);
    addRows({fixture("wide.gif", 1600, 100, 1)});
    QCOMPARE(form_->Panel2->zoom(), std::nullopt);
    // A frame 1600 pixels wide is wider than the preview, so fitting has to shrink it; a zoom
    // carried over from tiny.gif would give 16.0 here.
    QVERIFY(form_->Panel2->scale() < 1.0);
    // Back to the first file: fitted too, not the zoom it had.
    clickRow(*form_, 0);
    QCOMPARE(form_->Panel2->zoom(), std::nullopt);
}

void TestViewer::gifListKeysLoadTheHighlightedFile_data() {
    // The key travels as an int and is turned back into a Qt::Key in the test. The frame count
    // tells which file was loaded, since each fixture has a different one.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<uint>("frames");
    // The fixtures have 2, 3 and 4 frames, in rows 0, 1 and 2.
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 3u;
    QTest::newRow("Up") << int(Qt::Key_Up) << 2 << 3u;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 4u;
    QTest::newRow("Home") << int(Qt::Key_Home) << 2 << 2u;
    QTest::newRow("Return on the highlighted row") << int(Qt::Key_Return) << 1 << 3u;
}

void TestViewer::gifListKeysLoadTheHighlightedFile() {
    QFETCH(int, key);
    QFETCH(int, startRow);
    QFETCH(uint, frames);
    addRows({fixture("two.gif", 5, 5, 2), fixture("three.gif", 5, 5, 3), fixture("four.gif", 5, 5, 4)});
    // Clicking the start row loads that file, so for the arrow, Home and End keys the file has to
    // change for the test to pass.
    clickRow(*form_, startRow);
    if (key == Qt::Key_Return) {
        // Highlighted without loading, as a click elsewhere in the list can leave it.
        clickRow(*form_, 0);
        // NoUpdate moves the current cell and leaves the selection alone. The comparison after it
        // shows that this loads nothing: the file shown still has the 2 frames of row 0.
        form_->ListView1->setCurrentCell(startRow, 1, QItemSelectionModel::NoUpdate);
        QCOMPARE(form_->shownFile().frameCount(), 2u);
        form_->ListView1->selectRow(startRow);
    }
    QTest::keyClick(form_->ListView1, Qt::Key(key));
    QCOMPARE(form_->shownFile().frameCount(), frames);
    // The frame list has to be filled for the new file as well, with one row for each frame.
    QCOMPARE(form_->ListBox1->count(), int(frames));
}

void TestViewer::frameKeysStepOverListAndPreview_data() {
    QTest::addColumn<bool>("overPreview");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // Twenty frames, starting from frame 5 (index 4).
    for (const bool preview : {false, true}) {
        const char* where = preview ? "preview: " : "list: ";
        // The text behind qPrintable lives only to the end of this statement, which is enough
        // because newRow copies the name.
        QTest::newRow(qPrintable(QString(where) + "Right")) << preview << int(Qt::Key_Right) << 5;
        QTest::newRow(qPrintable(QString(where) + "Left")) << preview << int(Qt::Key_Left) << 3;
        QTest::newRow(qPrintable(QString(where) + "Home")) << preview << int(Qt::Key_Home) << 0;
        QTest::newRow(qPrintable(QString(where) + "End")) << preview << int(Qt::Key_End) << 19;
    }
    QTest::newRow("preview: Down") << true << int(Qt::Key_Down) << 5;
    // -1 marks a result that depends on the height of the list, which the test works out after the
    // window is laid out.
    QTest::newRow("preview: Page Down goes a page on") << true << int(Qt::Key_PageDown) << -1;
}

void TestViewer::frameKeysStepOverListAndPreview() {
    QFETCH(bool, overPreview);
    QFETCH(int, key);
    QFETCH(int, expected);
    addRows({fixture("twenty.gif", 8, 8, 20)});
    // Choosing the row in the list is enough to show the frame, as the next comparison confirms
    // before any key is pressed.
    form_->ListBox1->setCurrentRow(4);
    QCOMPARE(form_->shownFile().currentFrame(), 4);
    QWidget* target = overPreview ? static_cast<QWidget*>(form_->Panel2) : form_->ListBox1;
    QTest::keyClick(target, Qt::Key(key));
    // A page is the number of whole rows the frame list shows, at least 1, even when the key goes
    // to the preview. With a viewport 90 high and rows of 20, that is 4 rows, so frame 4 moves to
    // 8; the result never passes 19, the last frame.
    if (expected < 0)
        expected = std::min(
            19, 4 + std::max(1, form_->ListBox1->viewport()->height() /
                                    form_->ListBox1->visualItemRect(form_->ListBox1->item(0)).height()));
    QCOMPARE(form_->shownFile().currentFrame(), expected);
    QCOMPARE(form_->ListBox1->currentRow(), expected);
    // The decoded image has to be on the same frame too, not only the list and the number the
    // window keeps.
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), std::uint32_t(expected));
    QVERIFY(form_->ListBox1->item(expected)->isSelected());
}

void TestViewer::plainWheelOverPreviewStepsFrames() {
    addRows({fixture("five.gif", 8, 8, 5)});
    // Turning towards the user goes forward: two notches lead from frame 0 to 2, and one notch
    // back leads to 1.
    wheel(*form_->Panel2, -120, Qt::NoModifier);
    wheel(*form_->Panel2, -120, Qt::NoModifier);
    QCOMPARE(form_->shownFile().currentFrame(), 2);
    wheel(*form_->Panel2, 120, Qt::NoModifier);
    QCOMPARE(form_->shownFile().currentFrame(), 1);
    // Ctrl+wheel zooms and leaves the frame.
    wheel(*form_->Panel2, 120, Qt::ControlModifier);
    QCOMPARE(form_->shownFile().currentFrame(), 1);
    // A value here means that the preview has left the fitted state, so the Ctrl notch reached the
    // zoom.
    QVERIFY(form_->Panel2->zoom().has_value());
}

void TestViewer::fileListedAlreadyIsChosenNotAdded_data() {
    // Names relative to the test folder, in the order the open dialog returns them. "rows" is the
    // list's length afterwards, and "chosen" the row of the first name given.
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("chosen");
    // Listed first: two.gif in row 0, three.gif in row 1.
    QTest::newRow("listed file alone") << QStringList{"three.gif"} << 2 << 1;
    // four.gif is new and takes row 2, and two.gif adds no row, so there are 3 rows. The first
    // name given decides what is chosen, hence row 2; in the next case two.gif comes first and row
    // 0 is chosen.
    QTest::newRow("listed file after a new one") << QStringList{"four.gif", "two.gif"} << 3 << 2;
    QTest::newRow("new file after a listed one") << QStringList{"two.gif", "four.gif"} << 3 << 0;
    QTest::newRow("same new file twice") << QStringList{"four.gif", "four.gif"} << 3 << 2;
    QTest::newRow("spelt with a detour") << QStringList{"sub/../three.gif"} << 2 << 1;
}

void TestViewer::fileListedAlreadyIsChosenNotAdded() {
    QFETCH(QStringList, opened);
    QFETCH(int, rows);
    QFETCH(int, chosen);
    // The path "sub/../three.gif" can only be followed on every platform if the folder sub exists.
    QVERIFY(QDir(folder_->path()).mkdir("sub"));
    const QString two = fixture("two.gif", 5, 5, 2);
    const QString three = fixture("three.gif", 5, 5, 3);
    // Only has to exist on disk; it enters the list in the cases that name it.
    fixture("four.gif", 5, 5, 4);
    addRows({two, three});
    QStringList paths;
    for (const QString& name : opened)
        paths << folder_->filePath(name);
    addRows(paths);
    QCOMPARE(form_->ListView1->rowCount(), rows);
    // The choice replaces the former one: exactly one row is selected, and it is the current one.
    QCOMPARE(form_->ListView1->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(form_->ListView1->currentRow(), chosen);
    // Open loads what it chose.
    const QString path = QDir::fromNativeSeparators(form_->ListView1->item(chosen, 1)->text());
    // Works out the expected count from the path in the chosen row: 2, 3 or 4 frames, as the
    // fixtures were written.
    const uint frames = path.endsWith("two.gif") ? 2 : path.endsWith("three.gif") ? 3 : 4;
    QCOMPARE(form_->shownFile().frameCount(), frames);
}

void TestViewer::titleNamesTheFileShown() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Framesmith"));
    addRows({fixture("walk cycle.gif", 5, 5, 2)});
    QCOMPARE(form_->windowTitle(), QStringLiteral("walk cycle.gif - Framesmith"));
    // A file that gives no image names none.
    addRows({folder_->filePath("gone.gif")});
    // A file that does not exist leaves the file shown before, and its title, in place.
    QCOMPARE(form_->windowTitle(), QStringLiteral("walk cycle.gif - Framesmith"));
    const QString fake = folder_->filePath("fake.gif");
    QFile text(fake);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The signature is right but no frames follow, so this file can be opened yet gives nothing to
    // show. Unlike the missing file, it takes the former name out of the title.
    text.write("GIF89a and nothing");
    // Closing writes the buffered text to disk before the window reads the file.
    text.close();
    addRows({fake});
    QCOMPARE(form_->windowTitle(), QStringLiteral("Framesmith"));
}

void TestViewer::saveAsSuggestsNameAndLastFolder() {
    addRows({fixture("walk.gif", 5, 5, 3)});
    form_->ListBox1->setCurrentRow(2);
    dialogs_->saveAnswers << QString(); // cancelled
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // The suggestion is the GIF's name and the frame's number counted from 1, so row 2 gives
    // walk-3.png. With nothing saved yet, it lies in the GIF's own folder.
    QCOMPARE(dialogs_->saveRequests.last().suggestedPath,
             QDir::toNativeSeparators(folder_->filePath("walk-3.png")));
    QCOMPARE(dialogs_->saveRequests.last().filter, QStringLiteral("PNG|*.png"));

    QVERIFY(QDir(folder_->path()).mkdir("frames"));
    dialogs_->saveAnswers << folder_->filePath("frames/kept.png");
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // One message for two clicks: the cancelled save before it reported nothing.
    QCOMPARE(dialogs_->messages, QStringList{"Save Successful"});
    form_->ListBox1->setCurrentRow(0);
    dialogs_->saveAnswers << QString();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // The folder comes from the last save, but the name is again made from the GIF and the frame,
    // not from kept.png.
    QCOMPARE(dialogs_->saveRequests.last().suggestedPath,
             QDir::toNativeSeparators(folder_->filePath("frames/walk-1.png")));
}

void TestViewer::cancelSplitOnlyWhileASplitRuns() {
    addRows({fixture("forty.gif", 12, 12, 40)});
    QVERIFY(!form_->Button8->isEnabled());
    // Clicked anyway (a script, a shortcut): no question about a split that does not run.
    form_->Button8Click();
    QCOMPARE(dialogs_->confirmations, QStringList());

    // Stays empty if the timer never fires, so the comparison below can tell "not sampled" from
    // "sampled while off".
    std::optional<bool> enabledDuringSplit;
    // Set before the click but run only when the event loop turns, by which time the click has
    // started the split. With form_ as its context, the call is dropped if the window goes first.
    QTimer::singleShot(0, form_.get(), [&] { enabledDuringSplit = form_->Button8->isEnabled(); });
    // The split first asks for confirmation and then for a target folder, so both answers have to
    // be waiting.
    dialogs_->confirmAnswers << Answer::Yes;
    dialogs_->directoryAnswers << folder_->path();
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    // The split runs beside the window: "Cancel Split" is on until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
    QCOMPARE(enabledDuringSplit, std::optional(true));
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    QVERIFY(!form_->Button8->isEnabled());
}

// Closing the window in the middle of a split asks first; after a No, the window has to stay and
// the split has to finish all its files.
void TestViewer::closingDuringSplitAnsweredNoGoesOn() {
    addRows({fixture("forty.gif", 12, 12, 40)});
    std::optional<bool> closed;
    // Runs once the split is under way. The No is queued here, after the Yes below has been used
    // up by the split's own question, so each question gets its own answer.
    QTimer::singleShot(0, form_.get(), [&] {
        dialogs_->confirmAnswers << Answer::No;
        closed = form_->close();
    });
    dialogs_->confirmAnswers << Answer::Yes;
    dialogs_->directoryAnswers << folder_->path();
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    // The split runs beside the window: "Cancel Split" is on until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
    // close() returns false when the window refuses the close event.
    QCOMPARE(closed, std::optional(false));
    QCOMPARE(dialogs_->confirmations,
             (QStringList{"Split selected item?", "A split is running. Stop it and close?"}));
    QVERIFY(form_->isVisible());
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    // One file for each of the 40 frames shows that the split ran to its end after the question.
    QCOMPARE(QDir(folder_->filePath("Split-forty.gif")).entryList(QDir::Files).size(), 40);
}

void TestViewer::shrinksToItsMinimumWithEveryCommandInReach() {
    QCOMPARE(form_->minimumSize(), QSize(480, 360));
    // Asks for less than the minimum; the window has to stop at 480 by 360. The comparison
    // retries, since a window system may apply the size later.
    form_->resize(200, 200);
    QTRY_COMPARE(form_->size(), QSize(480, 360));
    const QRect window = form_->rect();
    // The order matters: entries 8, 9 and 10 are the play, previous and next buttons, and the row
    // check below picks them by index in the order they stand on screen.
    const QList<QWidget*> commands{form_->Open,
                                   form_->Button7,
                                   form_->Button4,
                                   form_->Button5,
                                   form_->Button8,
                                   form_->Button2,
                                   form_->Button3,
                                   form_->ImgList,
                                   form_->findChild<QToolButton*>("playButton"),
                                   form_->findChild<QToolButton*>("previousFrameButton"),
                                   form_->findChild<QToolButton*>("nextFrameButton"),
                                   form_->Label1,
                                   form_->ListBox1,
                                   form_->Panel2,
                                   form_->ListView1};
    for (QWidget* command : commands) {
        QVERIFY(command != nullptr);
        // A widget's own position is relative to its parent, so it is mapped to the window before
        // it is compared with the window's rectangle.
        const QRect place(command->mapTo(form_.get(), QPoint(0, 0)), command->size());
        QVERIFY2(window.contains(place), qPrintable(command->objectName()));
        // A command squeezed to no width or height could lie inside the window and still be out of
        // reach.
        QVERIFY2(!command->size().isEmpty(), qPrintable(command->objectName()));
    }
    // The buttons of a row keep apart from each other.
    for (const auto& row :
         {QList<QWidget*>{form_->Open, form_->Button7, form_->Button4, form_->Button5, form_->Button8},
          QList<QWidget*>{form_->Button2, form_->Button3, form_->ImgList, commands[9], commands[8],
                          commands[10], form_->Label1}}) {
        // geometry() is relative to the parent, so this compares neighbours within one panel.
        // right() is the last pixel inside: a button at x = 24 that is 105 wide ends at 128, and
        // the next may start at 129 at the earliest.
        for (qsizetype index = 1; index < row.size(); ++index)
            QVERIFY2(row[index - 1]->geometry().right() < row[index]->geometry().left(),
                     qPrintable(row[index]->objectName()));
    }
}

void TestViewer::everyControlReadsUnderAuric() {
    framesmith::ui::initResources();
    QVERIFY(framesmith::ui::applyVisualStyle(*qApp, QStringLiteral("AURIC")).applied);
    // The style sheet belongs to the whole application. The guard takes it off on each way out,
    // including the early return of a failed check, so later tests see the plain look.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet({}); });
    // Made under the style, as the start-up makes it.
    form_ = std::make_unique<TForm1>(*dialogs_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // With 300 frames the frame list needs its vertical scroll bar, which is one of the controls
    // measured.
    addRows({fixture("long.gif", 8, 8, 300)});
    // An empty label has only its ground and would measure 1.0, so both progress labels are given
    // text by hand.
    form_->lblSplitProgressGIFTips->setText(QStringLiteral("Split Progress:1/1   long.gif"));
    form_->lblSplitProgressFrameTips->setText(QStringLiteral("40/300Frame"));
    const QList<QWidget*> controls{form_->Open,
                                   form_->Button7,
                                   form_->Button4,
                                   form_->Button5,
                                   form_->Button2,
                                   form_->Button3,
                                   form_->ImgList,
                                   form_->findChild<QToolButton*>("playButton"),
                                   form_->findChild<QToolButton*>("previousFrameButton"),
                                   form_->findChild<QToolButton*>("nextFrameButton"),
                                   form_->Label1,
                                   form_->lblSplitProgressGIFTips,
                                   form_->lblSplitProgressFrameTips,
                                   form_->ListView1->viewport(),
                                   form_->ListView1->horizontalHeader(),
                                   form_->ListBox1->viewport(),
                                   form_->ListBox1->verticalScrollBar()};
    for (QWidget* control : controls) {
        // findChild returns null for a name the window does not have, so this has to come before
        // the control is drawn.
        QVERIFY(control != nullptr);
        const double measured = drawnContrast(*control);
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        QVERIFY2(measured >= 4.5,
                 qPrintable(QStringLiteral("%1 (%2): %3:1")
                                .arg(control->objectName(), control->metaObject()->className())
                                .arg(measured, 0, 'f', 2)));
    }
}

void TestViewer::readoutShowsFrameDelaySizeAndZoom() {
    framesmith::testing::FixtureGif gif = framesmith::testing::solidFramesGif(30, 20, 3);
    // GIF delays count hundredths of a second, so 4 reads as 40 ms in the readout and 0.04 s in
    // the tool tip. The other frames keep the fixture's delay, shown as 100 ms.
    gif.frames[1].delayCentiseconds = 4;
    const QString path = folder_->filePath("three.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(gif, path));
    // Taken while nothing is loaded, as the picture to compare the drawn readout with.
    const QImage before = form_->Panel2->grab().toImage();
    addRows({path});
    QCOMPARE(form_->Panel2->readout(), QStringLiteral("Frame 1 / 3 \u00B7 100 ms \u00B7 30x20"));
    form_->ListBox1->setCurrentRow(1);
    // Retried, because the readout may follow the choice of a frame only after a turn of the event
    // loop.
    QTRY_COMPARE(form_->Panel2->readout(), QStringLiteral("Frame 2 / 3 \u00B7 40 ms \u00B7 30x20"));
    // Drawn in the lower left corner, where the empty preview had nothing.
    const QImage after = form_->Panel2->grab().toImage();
    const QPoint corner(12, form_->Panel2->height() - 12);
    // Shows that the readout is really painted: its text alone could be right while nothing
    // appears in the corner.
    QVERIFY(after.pixel(corner) != before.pixel(corner));
    form_->Panel2->showActualSize();
    form_->Panel2->zoomIn();
    // The percentage is added only once a zoom is set; the fitted readouts above have none. One
    // step up from actual size is 150%.
    QCOMPARE(form_->Panel2->readout(), QStringLiteral("Frame 2 / 3 \u00B7 40 ms \u00B7 30x20 \u00B7 150%"));
    // The tool tip keeps the whole story.
    QCOMPARE(form_->Panel2->toolTip(), QStringLiteral("Frame 2 of 3, 30 x 20, delay 0.04 s"));
}

void TestViewer::splittersShareRoomAndAreRemembered() {
    // The test's own settings, never the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_->filePath("settings"));
    // The folder and the organisation have to be set before rememberBetweenRuns, because a
    // QSettings object takes both when it is made.
    QCoreApplication::setOrganizationName(QStringLiteral("framesmith-tests"));
    form_->rememberBetweenRuns();
    const QList<framesmith::ui::SplitterGrip*> grips = form_->findChildren<framesmith::ui::SplitterGrip*>();
    QCOMPARE(grips.size(), 2);
    // Tells the grips apart by shape, so the test does not depend on the order in which
    // findChildren returns them.
    framesmith::ui::SplitterGrip* horizontal = grips[0]->width() > grips[0]->height() ? grips[0] : grips[1];
    framesmith::ui::SplitterGrip* vertical = horizontal == grips[0] ? grips[1] : grips[0];
    // Over the edges they move, taking no room: the designer's places stay.
    QCOMPARE(horizontal->y() + horizontal->height() / 2, 163);
    QCOMPARE(vertical->x() + vertical->width() / 2, 89);
    QCOMPARE(form_->ListView1->geometry(), QRect(0, 0, 616, 163));

    drag(*horizontal, QPoint(10, 3), QPoint(0, 40));
    // 163 + 40 = 203. The panel below starts where the list ends, so it moves by as much.
    QTRY_COMPARE(form_->ListView1->height(), 203);
    QCOMPARE(form_->Panel3->y(), 203);
    QCOMPARE(form_->Panel2->height(), 161);
    drag(*vertical, QPoint(3, 10), QPoint(30, 0));
    // 89 + 30 = 119, and the preview begins where the frame list ends.
    QTRY_COMPARE(form_->ListBox1->width(), 119);
    QCOMPARE(form_->Panel2->x(), 119);
    // Never past a side's minimum.
    drag(*vertical, QPoint(3, 10), QPoint(-500, 0));
    QTRY_COMPARE(form_->ListBox1->width(), form_->ListBox1->minimumWidth());

    // Takes the edge off its minimum again, so the width remembered is one that was dragged, not
    // the limit.
    drag(*vertical, QPoint(3, 10), QPoint(40, 0));
    form_->resize(700, 520);
    QTRY_COMPARE(form_->size(), QSize(700, 520));
    // Read after the resize, as the values the second window has to bring back.
    const int gifListHeight = form_->ListView1->height();
    const int frameListWidth = form_->ListBox1->width();
    form_->LastSaveFolder = folder_->path();
    // What is remembered has to be stored by the time the window closes, since the second window
    // reads it next.
    QVERIFY(form_->close());

    // Stands for the next run of the program: a new window on the same settings and the same
    // scripted dialogs.
    TForm1 again(*dialogs_);
    again.rememberBetweenRuns();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(again.size(), QSize(700, 520));
    QCOMPARE(again.ListView1->height(), gifListHeight);
    QCOMPARE(again.ListBox1->width(), frameListWidth);
    QCOMPARE(again.LastSaveFolder, folder_->path());
}

// Across a restart, each of the window's dialogs opens on the folder the user last chose in it.
void TestViewer::eachDialogStartsWhereItWasLeft() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_->filePath("settings"));
    QCoreApplication::setOrganizationName(QStringLiteral("framesmith-tests"));
    // Starts from empty settings, so that nothing stored earlier under the same organisation name
    // passes for a remembered folder.
    QSettings().clear();
    QDir scratch(folder_->path());
    for (const char* name : {"animations", "splits", "all", "several", "sheets"})
        QVERIFY(scratch.mkpath(QString::fromLatin1(name)));
    const QString gif = fixture("animations/walk.gif", 8, 8, 3);
    form_->rememberBetweenRuns();
    // The first run: nothing remembered yet, so the desktop chooses.
    addRows({gif});
    QCOMPARE(dialogs_->openRequests.last().startFolder, QString());
    dialogs_->confirmAnswers << framesmith::ui::Answer::Yes;
    // Used up in this order: the split from Button5, all frames from Button3, several frames from
    // Button2, and the sprite sheet. Each job is awaited before the next click, which keeps
    // answers and questions in step.
    dialogs_->directoryAnswers << scratch.filePath("splits") << scratch.filePath("all")
                               << scratch.filePath("several") << scratch.filePath("sheets");
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    // The split runs beside the window: "Cancel Split" is on until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    // With more than one frame chosen, Button2 asks for a folder instead of a file name.
    form_->ListBox1->selectAll();
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    form_->SaveAsSpriteSheet1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    // Several frames, never saved before, go where all frames went.
    QCOMPARE(dialogs_->directoryStarts,
             (QStringList{QString(), QString(), scratch.filePath("all"), QString()}));
    QVERIFY(form_->close());

    TForm1 again(*dialogs_);
    again.rememberBetweenRuns();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // Both windows share dialogs_, so the first run's folders are dropped before those of the
    // second are compared.
    dialogs_->directoryStarts.clear();
    // An empty list cancels the dialog; only the folder it started in is of interest.
    dialogs_->openAnswers << QStringList();
    QTest::mouseClick(again.Open, Qt::LeftButton);
    QCOMPARE(dialogs_->openRequests.last().startFolder, scratch.filePath("animations"));
    again.openFiles({gif});
    dialogs_->confirmAnswers << framesmith::ui::Answer::Yes;
    // Four cancelled folder questions. Each still records where it started, and no new folder
    // replaces a remembered one.
    dialogs_->directoryAnswers << QString() << QString() << QString() << QString();
    QTest::mouseClick(again.Button5, Qt::LeftButton);
    // The split runs beside the window: "Cancel Split" is on until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!again.Button8->isEnabled(), 60000);
    QTest::mouseClick(again.Button3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!again.jobRunning(), 60000);
    again.ListBox1->selectAll();
    QTest::mouseClick(again.Button2, Qt::LeftButton);
    again.SaveAsSpriteSheet1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!again.jobRunning(), 60000);
    // Several frames now start in their own folder, "several", where the first run fell back on
    // that of all frames.
    QCOMPARE(dialogs_->directoryStarts,
             (QStringList{scratch.filePath("splits"), scratch.filePath("all"), scratch.filePath("several"),
                          scratch.filePath("sheets")}));
    // Save As for one frame goes on suggesting the folder frames were saved to last.
    again.ListBox1->setCurrentRow(0);
    dialogs_->saveAnswers << QString();
    QTest::mouseClick(again.Button2, Qt::LeftButton);
    // The sprite sheet was saved later, to "sheets", yet the suggestion stays in "several": sheets
    // do not count as saved frames.
    QCOMPARE(QFileInfo(dialogs_->saveRequests.last().suggestedPath).absolutePath(),
             scratch.filePath("several"));
}

// Splits three of four listed files, one good, one missing and one cut off, and follows the
// progress bar on the way. A file that fails must not stop those after it, and each gets its own
// status.
void TestViewer::splitShowsProgressAndEachFilesOutcome() {
    const QString cut = folder_->filePath("cut.gif");
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(framesmith::testing::cutOffGif());
    file.close();
    addRows(
        {fixture("twelve.gif", 6, 6, 12), folder_->filePath("gone.gif"), cut, fixture("idle.gif", 4, 4, 2)});
    QVERIFY(form_->ListView1->isColumnHidden(GifDropList::StatusColumn));
    // While the status column is hidden, the path takes the full width.
    QCOMPARE(form_->ListView1->columnWidth(GifDropList::PathColumn), form_->ListView1->viewport()->width());
    QVERIFY(!form_->ProgressBar1->isVisible());
    form_->ListView1->clearSelection();
    // Selects rows 0 to 2 together; idle.gif in row 3 stays out of the run, so its status has to
    // remain empty.
    for (int row : {0, 1, 2})
        form_->ListView1->selectionModel()->select(form_->ListView1->model()->index(row, 1),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QList<int> progress;
    QTimer sampler;
    // With an interval of 0, this runs each time the event loop turns, so it samples the bar
    // throughout the split. Values are kept only while the bar is visible.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (form_->ProgressBar1->isVisible())
            progress << form_->ProgressBar1->value();
    });
    sampler.start(0);
    dialogs_->confirmAnswers << Answer::Yes;
    dialogs_->directoryAnswers << folder_->filePath("out");
    QVERIFY(QDir(folder_->path()).mkdir("out"));
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    // The split runs beside the window: "Cancel Split" is on until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
    sampler.stop();

    QVERIFY(!progress.isEmpty());
    // The bar may stand still between samples but must not go back, not even from one file to the
    // next.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QVERIFY(progress.front() >= form_->ProgressBar1->minimum() &&
            progress.back() <= form_->ProgressBar1->maximum());
    QVERIFY(!form_->ProgressBar1->isVisible());
    QVERIFY(!form_->ListView1->isColumnHidden(GifDropList::StatusColumn));
    // A cell that was never given a status has no item, which counts as empty text.
    const auto status = [this](int row) {
        const QTableWidgetItem* item = form_->ListView1->item(row, GifDropList::StatusColumn);
        return item ? item->text() : QString();
    };
    QCOMPARE(status(0), QStringLiteral("12 frames written"));
    QCOMPARE(status(1), QStringLiteral("file not found (No such file or directory)"));
    QVERIFY2(status(2).contains(QStringLiteral("data ends in frame 2")), qPrintable(status(2)));
    QCOMPARE(status(3), QString()); // not in the run
    // The file split last stays shown, opened afresh, its first frame chosen.
    QCOMPARE(form_->shownFile().frameCount(), 2u);
    QCOMPARE(form_->windowTitle(), QStringLiteral("cut.gif - Framesmith"));
    QCOMPARE(form_->ListBox1->currentRow(), 0);
    QVERIFY(!form_->Panel2->frame().isNull());
}

void TestViewer::bigFileShownBeforeItsCheckEndsWhereABadCodeDoes() {
    using framesmith::testing::RawGif;
    // The numbers are the LZW codes of a four-colour GIF: 0 to 3 are colours, 4 clears the table
    // and 5 ends the frame. So {4, 1, 1, 1, 1, 5} is a row of four pixels in colour 1.
    const auto row = [](std::vector<int> codes) {
        RawGif::Frame frame;
        frame.width = 4;
        frame.codes = std::move(codes);
        return frame;
    };
    // The second frame's code 7 comes when the table reaches only 6: the animation ends in that frame.
    const QByteArray gif = RawGif(4, 1, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff})
                               .add(row({4, 1, 1, 1, 1, 5}))
                               .add(row({4, 2, 7, 3, 5}))
                               .add(row({4, 3, 3, 3, 3, 5}))
                               .withTrailer();
    const QString path = folder_->filePath("big.gif");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The long comment block makes the file big without adding frames, so it is shown before the
    // check of its codes is done.
    file.write(framesmith::testing::withLongComment(gif));
    file.close();

    addRows({path});
    // Shown at once with every frame found, then cut short where the check of the codes ends it.
    QCOMPARE(form_->shownFile().frameCount(), 3u);
    QVERIFY(!form_->Panel2->frame().isNull());
    // Chooses the third frame, the one the check will take away, to see where the choice goes
    // then.
    form_->ListBox1->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(form_->shownFile().frameCount(), 2u);
    QCOMPARE(form_->ListBox1->count(), 2);
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 2 Frames"));
    // Row 2 is gone, so the choice falls back to the last frame left, row 1, in the list and in
    // the file alike.
    QCOMPARE(form_->ListBox1->currentRow(), 1);
    QCOMPARE(form_->shownFile().currentFrame(), 1);
    QVERIFY2(form_->lblSplitProgressGIFTips->text().endsWith(QStringLiteral("big.gif: bad data in frame 2")),
             qPrintable(form_->lblSplitProgressGIFTips->text()));
    // Compares just the nine characters of "Frame 2 /", which name the frame shown; it is retried
    // because the readout may follow later.
    QTRY_COMPARE(form_->Panel2->readout().left(9), QStringLiteral("Frame 2 /"));
}

void TestViewer::textTakesTheDesktopSizeInTheDesignerPlaces() {
    const QFont desktop = QApplication::font();
    // The font is application-wide, so it is put back on each way out. desktop is declared first
    // and therefore outlives the guard that refers to it.
    const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
    QFont large = desktop;
    large.setPointSizeF(12);
    QApplication::setFont(large);
    // Made after the font is set, as at a start on a desktop with large text. It is never shown,
    // since fonts and places can be read without that.
    TForm1 window(*dialogs_);
    for (QWidget* text : std::initializer_list<QWidget*>{window.ListView1, window.ListBox1, window.Label1,
                                                         window.lblSplitProgressGIFTips, window.Panel2})
        QCOMPARE(text->font().pointSizeF(), 12.0);
    // The buttons stay where the designer put them, and their captions fit, made smaller where they must.
    QCOMPARE(window.Open->geometry(), QRect(24, 21, 105, 25));
    QCOMPARE(window.Button2->geometry(), QRect(4, 6, 127, 25));
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        // The caption has to be narrower than its button, measured in the font the button ended up
        // with.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                 qPrintable(button->text()));
        // Captions may shrink to fit, but not below 8 points.
        QVERIFY(button->font().pointSizeF() >= 8);
    }
    // Open's caption fits its 105 pixels at the full size, so it must not be made smaller.
    QCOMPARE(window.Open->font().pointSizeF(), 12.0);
}

// Supplies main() with a QApplication, which widgets need. The moc file has to be included after
// it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
