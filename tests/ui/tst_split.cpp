/*
 * Drives the window's split command end to end: files are added through the window, split into a
 * folder under the test's own, and the PNGs on disk are compared frame by frame with their source.
 * Dialog answers are queued in dialogs_ before the click that raises the dialog, and the captions
 * and messages it recorded are checked afterwards. A test that must act in the middle of a run
 * builds a SplitWatcher before calling split(), which clicks the button and keeps the event loop
 * turning until the run is over. The last test uses a plain timer instead, because it also covers
 * "Save All Frames".
 */
#include "Corpus.h"
#include "EncodedFixtures.h"
#include "FramePreview.h"
#include "GifDropList.h"
#include "GifFixture.h"
#include "RawGif.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "WindowTestCase.h"
#include "WrittenFrames.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using framesmith::testing::allFileNames;
using framesmith::testing::native;
using framesmith::testing::numberedNames;
using framesmith::testing::pngNames;
using framesmith::testing::ScriptedDialogs;
using framesmith::testing::writeBytes;
using framesmith::testing::writtenFrameProblem;
using framesmith::ui::Answer;

namespace {

// What the window showed at one pass of the split's message handling.
struct SplitPass {
    // Names the file in hand, as in "Split Progress:1/3   " and its path, or says that a file does
    // not exist. It can still be empty at the first passes of a run.
    QString fileLine;
    // Starts with "Reading frames: " while a file is being read, which the tests use as their cue
    // to act, and ends as "3/3Frame" once a file of three frames is done.
    QString frameLine;
    QStringList pngs; // in the watched folder
    bool onlyCancelAndBrowsingLive = false;
    // Compares every member, so a pass that differs just in its PNG list or just in the flag
    // counts as new. A member added later joins the comparison by itself.
    friend bool operator==(const SplitPass&, const SplitPass&) = default;
};

// Reaches into a running split the way a user does: through the message handling it does after every frame.
// A zero timer fires at each pass; while the split runs ("Split Selected" is off only then) the watcher
// records what the window shows, dropping passes that show nothing new, and lets the test act.
class SplitWatcher {
  public:
    // The timer runs from here on, but it can fire only once the event loop turns, so a test still
    // has time to set onPass before split(). The folder need not exist yet: several tests name one
    // that the split has still to make. The lambda holds this, and the connection ends with
    // timer_, its sender.
    SplitWatcher(TForm1& form, QString folder) : form_(form), folder_(std::move(folder)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { pass(); });
        timer_.start(0);
    }

    // Called at every pass during a run, including those that show nothing new and are left out of
    // passes. A test that wants to act once must therefore keep a flag of its own.
    std::function<void(const SplitPass&)> onPass;
    QList<SplitPass> passes;

  private:
    void pass() {
        // Passes before the run and after it are thrown away, so whatever is in passes was seen
        // during a split.
        if (form_.Button5->isEnabled())
            return;
        SplitPass now{form_.lblSplitProgressGIFTips->text(), form_.lblSplitProgressFrameTips->text(),
                      pngNames(folder_), onlyCancelAndBrowsingLive()};
        // Only the latest entry is compared: states seen as A, A, B, A are kept as A, B, A, which
        // preserves the order the tests check.
        if (passes.isEmpty() || !(passes.last() == now))
            passes << now;
        // The callback gets the local snapshot and not the entry in passes, so a list that grows
        // while the callback is at work cannot move it away.
        if (onPass)
            onPass(now);
    }

    // The commands that write files or change the list the split walks are off; the lists, to browse
    // with, and "Cancel Split" are on.
    bool onlyCancelAndBrowsingLive() const {
        // isEnabled() is also false for a widget whose parent is disabled. Turning off a whole
        // panel would thus satisfy this list, but would fail the next one if "Cancel Split" or one
        // of the lists sat in that panel.
        const QList<QWidget*> commands{form_.Open,    form_.Button7, form_.Button4,
                                       form_.Button5, form_.Button2, form_.Button3};
        const QList<QWidget*> live{form_.Button8, form_.ListView1, form_.ListBox1};
        return std::none_of(commands.cbegin(), commands.cend(),
                            [](QWidget* other) { return other->isEnabled(); }) &&
               std::all_of(live.cbegin(), live.cend(), [](QWidget* other) { return other->isEnabled(); });
    }

    // Held by reference, so the window has to outlive the watcher.
    TForm1& form_;
    QString folder_;
    // Declared last and so destroyed first: the timer is gone before the folder name, the recorded
    // passes and the callback that pass() uses.
    QTimer timer_;
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and "_data", if there is one. The helpers therefore stand under plain private, where they are
// not taken for tests. The window, the scripted dialogs and the test folder (form_, dialogs_,
// folder_) come from the base class.
class TestSplit : public WindowTestCase {
    Q_OBJECT

  private slots:
    void declinedOrUnselectedWritesNothing_data();
    void declinedOrUnselectedWritesNothing();
    void onlySelectedRowIsSplit();
    void framesAreWrittenLastToFirst_data();
    void framesAreWrittenLastToFirst();
    void samePathTwiceSharesOneFolder();
    void sameNameFromTwoFoldersGetsTwoFolders();
    void missingFileInTheMiddleIsReported();
    void cancelAnsweredYesStopsBeforeNextFrame_data();
    void cancelAnsweredYesStopsBeforeNextFrame();
    void cancelAnsweredNoGoesOn();
    void readingBeforeTheLastFrameShowsProgressAndCanBeCancelled();
    void failuresAreNamedInsteadOfSuccess_data();
    void failuresAreNamedInsteadOfSuccess();
    void closingDuringSplitStopsAndCloses();
    void splitsApngAndWebpLikeGifs();
    void browsingGoesOnWhileASplitRuns();
    void cancelledRunForgetsWhatItDidNotReach();
    void windowAnswersWhileLongJobsRun();

  private:
    QString fixture(const QString& relative, int frameCount);
    QString longFixture(const QString& relative);
    void verifyHighestFrames(const QString& gif, const QString& folder);
    QString output(const QString& relative = QStringLiteral("out"));
    void addRows(const QStringList& paths);
    void selectRows(const QList<int>& rows);
    void split(const QString& outputFolder);
    void verifySplit(const QString& gif, const QString& splitFolder);
};

// Makes the folders on the way, so "a/first.gif" works as well as a plain name. Three frames give
// an image of 9x7 pixels (6 + 3 by 4 + 3), a size that browsingGoesOnWhileASplitRuns() compares
// against, so changing the formula breaks that test. The result is an empty path if the file could
// not be written.
QString TestSplit::fixture(const QString& relative, int frameCount) {
    const QString path = folder_->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    // Sizes differ with the frame count, so frames of two fixtures can never pass for each other.
    if (!framesmith::testing::writeFixtureGif(
            framesmith::testing::solidFramesGif(6 + frameCount, 4 + frameCount, frameCount), path))
        return {};
    return path;
}

// mkpath() also succeeds when the folder is already there. Tests in which the path must be absent
// or be a file build it with folder_->filePath() instead and leave this helper out.
QString TestSplit::output(const QString& relative) {
    const QString path = folder_->filePath(relative);
    QDir().mkpath(path);
    return path;
}

void TestSplit::addRows(const QStringList& paths) {
    // The answer has to be queued first, since the file dialog is raised by the click itself. One
    // click adds the whole list, and a path with no file behind it gets a row too.
    dialogs_->openAnswers << paths;
    QTest::mouseClick(form_->Open, Qt::LeftButton);
}

void TestSplit::selectRows(const QList<int>& rows) {
    // Opening files leaves a row selected, and a click with Ctrl held toggles a row: without this
    // line the click on that row would deselect it. For the same reason a row should not be given
    // twice.
    form_->ListView1->clearSelection();
    for (int row : rows) {
        // visualRect() answers in the viewport's coordinates, so the click goes to viewport() and
        // not to the table around it.
        const QRect place = form_->ListView1->visualRect(form_->ListView1->model()->index(row, 1));
        QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
    }
}

// Starts a split and waits for its end: "Cancel Split" is on only while one runs.
void TestSplit::split(const QString& outputFolder) {
    // Answers the question that starts the run. Tests that cancel add their own answer to the same
    // queue later, from onPass, when this one has been used; queued earlier, it would be taken for
    // this question.
    dialogs_->confirmAnswers << Answer::Yes;
    dialogs_->directoryAnswers << outputFolder;
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    // Turns the event loop while it waits, which is what lets a SplitWatcher fire. The condition
    // is looked at straight away, so it counts on the click having already turned "Cancel Split"
    // on. A timeout records a failure but leaves just this helper: the calling test goes on to its
    // own checks.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
}

// A file long enough to split that the window handles its messages many times meanwhile.
QString TestSplit::longFixture(const QString& relative) {
    // Unlike fixture(), this makes no folders, so relative should be a plain file name. The 400
    // frames show up in the progress line and in frameCount(), where tests use the number to
    // recognise the file.
    const QString path = folder_->filePath(relative);
    if (!framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(480, 480, 400), path))
        return {};
    return path;
}

// The frames of gif written in folder are its last ones, each whole: the split names them from the last
// down, so whatever stopped it left no gap.
void TestSplit::verifyHighestFrames(const QString& gif, const QString& folder) {
    const int frameCount = int(framesmith::imaging::Image::load(QFile::encodeName(gif).toStdString())
                                   .frameCount(framesmith::imaging::frameDimensionTime));
    // With 400 frames and five files written, the names must be 395.png to 399.png. A folder with
    // no PNG in it passes as well, which is the outcome of a run stopped while still reading.
    const QStringList written = pngNames(folder);
    QCOMPARE(written, written.isEmpty() ? QStringList()
                                        : numberedNames(frameCount - int(written.size()), frameCount - 1));
    // A file's base name is its frame number: 397.png is compared with frame 397 of the source.
    // The comparison above has already ruled out names that are not numbers, for which toUInt()
    // would give 0.
    for (const QString& name : written) {
        const QString problem =
            writtenFrameProblem(QDir(folder).filePath(name), gif, QFileInfo(name).baseName().toUInt());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestSplit::verifySplit(const QString& gif, const QString& splitFolder) {
    const auto frameCount = framesmith::imaging::Image::load(QFile::encodeName(gif).toStdString())
                                .frameCount(framesmith::imaging::frameDimensionTime);
    // Without this, a source read as having no frames would leave the loop below with nothing to
    // compare.
    QVERIFY(frameCount > 0);
    // Takes in the whole folder rather than its PNGs alone, so a leftover under some other name
    // fails too. Three frames must give exactly 0.png, 1.png and 2.png.
    QCOMPARE(allFileNames(splitFolder), numberedNames(0, int(frameCount) - 1));
    for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
        const QString problem =
            writtenFrameProblem(QDir(splitFolder).filePath(QStringLiteral("%1.png").arg(frame)), gif, frame);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestSplit::declinedOrUnselectedWritesNothing_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QList<Answer>>("confirmAnswers");
    // Doubles as the number of times the folder picker may open: an empty list means it must not
    // be asked at all, while a list holding one null string is one answer, that of a cancelled
    // picker.
    QTest::addColumn<QStringList>("directoryAnswers");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no row selected") << false << QList<Answer>{} << QStringList{}
                                     << QStringList{"please select item!"};
    QTest::newRow("confirmation answered No")
        << true << QList<Answer>{Answer::No} << QStringList{} << QStringList{};
    QTest::newRow("folder picker cancelled")
        << true << QList<Answer>{Answer::Yes} << QStringList{QString()} << QStringList{};
}

void TestSplit::declinedOrUnselectedWritesNothing() {
    QFETCH(bool, selected);
    QFETCH(QList<Answer>, confirmAnswers);
    QFETCH(QStringList, directoryAnswers);
    QFETCH(QStringList, messages);
    addRows({fixture("walk.gif", 3)});
    // Open chooses the row it loads.
    form_->ListView1->clearSelection();
    if (selected)
        selectRows({0});
    // Replaces the queue instead of adding to it, so the dialogs find just what the data row gives
    // them.
    dialogs_->confirmAnswers = confirmAnswers;
    dialogs_->directoryAnswers = directoryAnswers;
    // Clicked directly and not through split(), which would queue a Yes and a folder of its own.
    // No run starts in any of these rows, so there is nothing to wait for and the checks can
    // follow at once.
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    QCOMPARE(dialogs_->messages, messages);
    QCOMPARE(dialogs_->directoryCaptions.size(), directoryAnswers.size());
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), QString());
    // The test itself does not make "out" here, so finding it would mean that the split had.
    QVERIFY(!QDir(folder_->filePath("out")).exists());
}

void TestSplit::onlySelectedRowIsSplit() {
    const QString first = fixture("a/first.gif", 2);
    const QString second = fixture("b/second.gif", 3);
    const QString third = fixture("c/third.gif", 4);
    addRows({first, second, third});
    // The middle row of three: a split that took the first row, the last one or all of them would
    // leave other folders in out.
    selectRows({1});
    const QString out = output();
    split(out);

    QCOMPARE(dialogs_->confirmations, QStringList{"Split selected item?"});
    QCOMPARE(dialogs_->directoryCaptions, QStringList{"Select Directory"});
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Split-second.gif"});
    verifySplit(second, QDir(out).filePath("Split-second.gif"));
    // The total counts the selected rows, not the listed ones: 1/1 with three files in the list.
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), "Split Progress:1/1   " + native(second));
    QCOMPARE(form_->lblSplitProgressFrameTips->text(), QStringLiteral("3/3Frame"));
    // The browser is left on the split file, at its frame 0, and every command is back.
    QCOMPARE(form_->Label1->text(), QStringLiteral("Total 3 Frames"));
    QCOMPARE(form_->ListBox1->count(), 3);
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 0u);
    QVERIFY(form_->Button5->isEnabled() && form_->ListView1->isEnabled() && form_->Button3->isEnabled());
}

void TestSplit::framesAreWrittenLastToFirst_data() {
    QTest::addColumn<QString>("gif");
    QTest::newRow("fixture") << QString();
    QTest::newRow("corpus animated-red-blue") << QStringLiteral("real/animated-red-blue.gif");
}

void TestSplit::framesAreWrittenLastToFirst() {
    QFETCH(QString, gif);
    // An empty value asks for a file made on the spot; any other is a path inside the corpus.
    if (gif.isEmpty()) {
        gif = fixture("four.gif", 4);
    } else {
        FRAMESMITH_REQUIRE_CORPUS();
        gif = framesmith::testing::corpusPath(gif);
    }
    addRows({gif});
    selectRows({0});
    const QString out = output();
    const QString splitFolder = QDir(out).filePath("Split-" + QFileInfo(gif).fileName());
    // Watches the folder of the one file being split, not out, because the frames land there and
    // the order of their arrival is what this test is about.
    SplitWatcher watcher(*form_, splitFolder);
    split(out);

    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    verifySplit(gif, splitFolder);
    // Whenever the window looked, the frames there were the last ones: each frame is named only once every
    // frame after it is.
    const int frameCount = int(framesmith::imaging::Image::load(QFile::encodeName(gif).toStdString())
                                   .frameCount(framesmith::imaging::frameDimensionTime));
    // With four frames, a pass that saw two files must have seen 2.png and 3.png. Passes from
    // before the first frame was written have an empty list, and for those just the state of the
    // buttons is checked.
    for (const SplitPass& pass : std::as_const(watcher.passes)) {
        QVERIFY(pass.onlyCancelAndBrowsingLive);
        if (!pass.pngs.isEmpty())
            QCOMPARE(pass.pngs, numberedNames(frameCount - int(pass.pngs.size()), frameCount - 1));
    }
    // One arg() call fills both places marked %1, so four frames give "4/4Frame".
    QCOMPARE(form_->lblSplitProgressFrameTips->text(), QStringLiteral("%1/%1Frame").arg(frameCount));
}

void TestSplit::samePathTwiceSharesOneFolder() {
    // The same path goes in twice within one opening, and the single row must lead to a single
    // folder and a total of 1/1.
    const QString walk = fixture("walk.gif", 3);
    addRows({walk, walk});
    // Listed once, however often it is opened.
    QCOMPARE(form_->ListView1->rowCount(), 1);
    const QString out = output();
    // Left by an earlier run: replaced, not kept beside the new frames.
    QVERIFY(QDir(out).mkdir("Split-walk.gif"));
    QVERIFY(writeBytes(QDir(out).filePath("Split-walk.gif/0.png"), "stale"));
    // Selects every row of the list. The tests with two or three files rely on it to bring all of
    // them into the run.
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    split(out);

    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Split-walk.gif"});
    verifySplit(walk, QDir(out).filePath("Split-walk.gif"));
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), "Split Progress:1/1   " + native(walk));
}

void TestSplit::sameNameFromTwoFoldersGetsTwoFolders() {
    // Two and five frames make images of 8x6 and 11x9, so frames that ended up in the other file's
    // folder would be noticed. The first row gets the plain folder name, and the second gets "
    // (2)" after the whole name, extension included.
    const QString morning = fixture("morning/walk.gif", 2);
    const QString evening = fixture("evening/walk.gif", 5);
    addRows({morning, evening});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    split(out);

    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    verifySplit(morning, QDir(out).filePath("Split-walk.gif"));
    verifySplit(evening, QDir(out).filePath("Split-walk.gif (2)"));
}

void TestSplit::missingFileInTheMiddleIsReported() {
    const QString first = fixture("first.gif", 2);
    // Just a path: no file is made there, but it still takes a row between two good ones, so the
    // test also shows that the run carries on past a failure.
    const QString gone = folder_->filePath("gone.gif");
    const QString last = fixture("last.gif", 3);
    addRows({first, gone, last});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    SplitWatcher watcher(*form_, out);
    split(out);

    verifySplit(first, QDir(out).filePath("Split-first.gif"));
    verifySplit(last, QDir(out).filePath("Split-last.gif"));
    QStringList fileLines;
    for (const SplitPass& pass : std::as_const(watcher.passes)) {
        // Passes differ by frame line as well, so one file line can fill many in a row; repeats
        // are folded into one here.
        if (fileLines.isEmpty() || fileLines.last() != pass.fileLine)
            fileLines << pass.fileLine;
    }
    // The counter skips the missing file, so the run ends below the total. The window may not have looked
    // at every line in turn, but those it saw came in this order.
    const QStringList inOrder{QString(), "Split Progress:1/3   " + native(first),
                              native(gone) + " does not exist", "Split Progress:2/3   " + native(last)};
    // Each search starts where the last line was found, so lines may be missed but not seen out of
    // turn. Positions 0, 1, 3 pass; after 3, a line that belongs at 1 is not found, indexOf()
    // gives -1 and the check below ends the test.
    qsizetype at = 0;
    for (const QString& line : std::as_const(fileLines)) {
        at = inOrder.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line));
    }
    // Two files of three were split, so the line stays at 2/3 though the run is over.
    QCOMPARE(form_->lblSplitProgressGIFTips->text(), inOrder.last());
    QCOMPARE(form_->ListView1->item(1, GifDropList::StatusColumn)->text(),
             "file not found (No such file or directory)");
    QCOMPARE(dialogs_->messages, QStringList{"1 of 3 files could not be split:\n" + native(gone) +
                                             ": file not found (No such file or directory)"});
}

void TestSplit::cancelAnsweredYesStopsBeforeNextFrame_data() {
    QTest::addColumn<bool>("lastFile");
    QTest::newRow("before the next file") << false;
    QTest::newRow("during the last file") << true;
}

// The run stops within the file it is on: that file's frames are either all there or none, the next file is
// not begun, and every command is back.
void TestSplit::cancelAnsweredYesStopsBeforeNextFrame() {
    QFETCH(bool, lastFile);
    const QString first = longFixture("first.gif");
    const QString second = fixture("second.gif", 4);
    // With lastFile the long file is the only row, so the cancel falls in the last file of the
    // run. Otherwise second.gif waits behind it and must not get a folder.
    addRows(lastFile ? QStringList{first} : QStringList{first, second});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    const QString firstFolder = QDir(out).filePath("Split-first.gif");
    SplitWatcher watcher(*form_, firstFolder);
    bool clicked = false;
    watcher.onPass = [&](const SplitPass& pass) {
        // Waits until the frame line shows that a file is being read, so the cancel lands inside
        // the run. The flag keeps later passes from queuing another answer and clicking again
        // while the run winds down.
        if (clicked || !pass.frameLine.startsWith("Reading frames: "))
            return;
        clicked = true;
        dialogs_->confirmAnswers << Answer::Yes;
        QTest::mouseClick(form_->Button8, Qt::LeftButton);
    };
    split(out);

    QVERIFY(clicked);
    QCOMPARE(dialogs_->confirmations, (QStringList{"Split selected item?", "Cancel Split?"}));
    QCOMPARE(dialogs_->messages, QStringList{"Split Cancel"});
    verifyHighestFrames(first, firstFolder);
    QVERIFY(!QDir(out).exists("Split-second.gif"));
    // No file of the run's is left half written or under a temporary name.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(std::all_of(watcher.passes.cbegin(), watcher.passes.cend(),
                        [](const SplitPass& pass) { return pass.onlyCancelAndBrowsingLive; }));
    QVERIFY(form_->Button5->isEnabled() && form_->Open->isEnabled() && form_->ListBox1->isEnabled());
}

void TestSplit::cancelAnsweredNoGoesOn() {
    const QString first = longFixture("first.gif");
    const QString second = fixture("second.gif", 3);
    addRows({first, second});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    SplitWatcher watcher(*form_, out);
    bool clicked = false;
    watcher.onPass = [&](const SplitPass& pass) {
        if (clicked || !pass.frameLine.startsWith("Reading frames: "))
            return;
        clicked = true;
        // The question comes at the same moment as in the test before, but No must leave the run
        // untouched: both files come out whole and the end message is the one of an undisturbed
        // split.
        dialogs_->confirmAnswers << Answer::No;
        QTest::mouseClick(form_->Button8, Qt::LeftButton);
    };
    split(out);

    QVERIFY(clicked);
    QCOMPARE(dialogs_->confirmations, (QStringList{"Split selected item?", "Cancel Split?"}));
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    verifySplit(first, QDir(out).filePath("Split-first.gif"));
    verifySplit(second, QDir(out).filePath("Split-second.gif"));
}

// After a run cut short, nothing the window shows speaks of work this run did not do.
void TestSplit::cancelledRunForgetsWhatItDidNotReach() {
    const QString first = longFixture("first.gif");
    const QString second = fixture("second.gif", 3);
    addRows({first, second});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    // This first run goes to its end so that both rows carry a status and the frame line a text.
    // Those are the leftovers the second run has to clear.
    split(out);
    // A cell that was never filled has no item, and counts here as an empty text.
    const auto status = [this](int row) {
        const QTableWidgetItem* item = form_->ListView1->item(row, GifDropList::StatusColumn);
        return item ? item->text() : QString();
    };
    QCOMPARE(status(1), QStringLiteral("3 frames written"));
    // Choosing a file to look at puts the run's frame line away: it told of another file.
    QCOMPARE(form_->lblSplitProgressFrameTips->text(), QStringLiteral("3/3Frame"));
    selectRows({0});
    QCOMPARE(form_->shownFile().frameCount(), 400u);
    QCOMPARE(form_->lblSplitProgressFrameTips->text(), QString());

    // Needed again, since selectRows() above left just the first row selected, and second.gif has
    // to be part of the cancelled run.
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    SplitWatcher watcher(*form_, out);
    bool sheetOffDuringRun = true;
    bool clicked = false;
    watcher.onPass = [&](const SplitPass& pass) {
        // Stands before the early return so that every pass counts. A single pass with the action
        // enabled turns the flag false for good.
        sheetOffDuringRun = sheetOffDuringRun && !form_->SaveAsSpriteSheet1->isEnabled();
        if (clicked || !pass.frameLine.startsWith("Reading frames: "))
            return;
        // Set before the comparison below. If that one fails, it leaves only this lambda, with no
        // answer queued and no click made; the failure is recorded and the run goes on to its end.
        clicked = true;
        // The file not reached yet says nothing already.
        QCOMPARE(status(1), QString());
        dialogs_->confirmAnswers << Answer::Yes;
        QTest::mouseClick(form_->Button8, Qt::LeftButton);
    };
    split(out);

    QVERIFY(clicked);
    QVERIFY(sheetOffDuringRun);
    QVERIFY(form_->SaveAsSpriteSheet1->isEnabled());
    QCOMPARE(status(1), QString());
    QCOMPARE(form_->lblSplitProgressFrameTips->text(), QString());
    // The finished first run left its own message in the list, so only the newest one is looked
    // at.
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("Split Cancel"));
}

void TestSplit::readingBeforeTheLastFrameShowsProgressAndCanBeCancelled() {
    const QString first = fixture("first.gif", 3);
    // Long enough that composing every frame before the last takes more than one pass of the window's
    // messages.
    const QString longer = folder_->filePath("longer.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(480, 480, 400), longer));
    addRows({first, longer});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    SplitWatcher watcher(*form_, out);
    bool cancelled = false;
    watcher.onPass = [&](const SplitPass& pass) {
        // first.gif is read first and has three frames, so the ending "/400" tells the second
        // file's progress from the first one's. The cancel thus falls after one file is complete
        // and before the next has a folder.
        if (cancelled || !pass.frameLine.startsWith("Reading frames: ") || !pass.frameLine.endsWith("/400"))
            return;
        cancelled = true;
        dialogs_->confirmAnswers << Answer::Yes;
        QTest::mouseClick(form_->Button8, Qt::LeftButton);
    };
    split(out);

    QVERIFY(cancelled);
    QCOMPARE(dialogs_->messages, QStringList{"Split Cancel"});
    // The progress was the new file's, and its folder was never made: nothing was written of it.
    const auto reading =
        std::find_if(watcher.passes.cbegin(), watcher.passes.cend(), [](const SplitPass& pass) {
            return pass.frameLine.startsWith("Reading frames: ") && pass.frameLine.endsWith("/400");
        });
    // Has to hold before the iterator is used below. It points at the earliest recorded pass in
    // which the second file was being read.
    QVERIFY(reading != watcher.passes.cend());
    QCOMPARE(reading->fileLine, "Split Progress:2/2   " + native(longer));
    QVERIFY2(reading->frameLine.endsWith("/400"), qPrintable(reading->frameLine));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Split-first.gif"});
}

void TestSplit::failuresAreNamedInsteadOfSuccess_data() {
    // The test picks its preparations by comparing these texts, so each must match the literal
    // there letter for letter. Any text other than the two for broken.gif and "no encoder" also
    // adds other.gif to the list.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("summary");
    // Is the source when reading failed, and the folder or frame to be written when writing did.
    QTest::addColumn<QString>("failedPath"); // relative to the test folder
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("writtenOfGood"); // frames of good.gif that still got written
    QTest::newRow("file does not decode") << "undecodable"
                                          << "1 of 2 files could not be split:"
                                          << "broken.gif"
                                          << "not a decodable image" << numberedNames(0, 2);
    QTest::newRow("file is cut off") << "cut off"
                                     << "1 of 2 files could not be split:"
                                     << "broken.gif"
                                     << "data ends in frame 2; 2 frames written" << numberedNames(0, 2);
    QTest::newRow("folder cannot be made") << "file named like the folder"
                                           << "1 of 2 files could not be split:"
                                           << "out/Split-good.gif"
                                           << "cannot create the folder" << QStringList{};
    // Nothing can be made below a file, so both rows fail here, unlike in the other cases with two
    // files.
    QTest::newRow("output folder is a file") << "output is a file"
                                             << "2 of 2 files could not be split:"
                                             << "out"
                                             << "cannot create the folder" << QStringList{};
    // A folder already sits at the name of frame 1. Frames are written from the last down, so
    // 0.png being there shows that one failed frame does not stop those after it.
    QTest::newRow("frame cannot be written") << "folder named like a frame"
                                             << "1 of 2 files could not be split:"
                                             << "out/Split-good.gif/1.png"
                                             << "cannot write" << QStringList{"0.png", "2.png"};
    // The one case with a single row, and so the one where the summary says "file" and not
    // "files".
    QTest::newRow("no PNG encoder") << "no encoder"
                                    << "1 of 1 file could not be split:"
                                    << "out/Split-good.gif"
                                    << "no encoder for this format" << QStringList{};
}

void TestSplit::failuresAreNamedInsteadOfSuccess() {
    QFETCH(QString, obstacle);
    QFETCH(QString, summary);
    QFETCH(QString, failedPath);
    QFETCH(QString, reason);
    QFETCH(QStringList, writtenOfGood);
    const QString good = fixture("good.gif", 3);
    QStringList rows{good};
    if (obstacle == "undecodable" || obstacle == "cut off") {
        const QByteArray broken =
            obstacle == "cut off" ? framesmith::testing::cutOffGif() : QByteArray("plain text, not an image");
        QVERIFY(writeBytes(folder_->filePath("broken.gif"), broken));
        // Put in front of good.gif, so the frames of good.gif show that the run went on after the
        // broken file.
        rows.prepend(folder_->filePath("broken.gif"));
    } else if (obstacle != "no encoder") {
        // Here good.gif is the file with the obstacle, and a second file comes after it to show
        // that the run went on. It is also what makes the total 2.
        rows << fixture("other.gif", 2);
    }
    // Built without output(), because in one case a file has to stand at this path.
    const QString out = folder_->filePath("out");
    if (obstacle == "output is a file") {
        QVERIFY(writeBytes(out, "a file, not a folder"));
    } else {
        output();
        if (obstacle == "file named like the folder")
            QVERIFY(writeBytes(QDir(out).filePath("Split-good.gif"), "in the way"));
        if (obstacle == "folder named like a frame")
            QVERIFY(QDir(out).mkpath("Split-good.gif/1.png"));
    }
    if (obstacle == "no encoder")
        form_->PngEncoderClsid = {};
    addRows(rows);
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    split(out);

    QCOMPARE(dialogs_->messages.size(), 1);
    // The message is a summary line followed by lines of the form path, colon, reason. Only the
    // first of those is compared, even where two files failed, and only by its beginning, since
    // more detail may follow the reason.
    const QStringList lines = dialogs_->messages.front().split('\n');
    QCOMPARE(lines.front(), summary);
    QVERIFY2(lines.at(1).startsWith(native(folder_->filePath(failedPath)) + ": " + reason),
             qPrintable(lines.at(1)));
    // An empty list leaves this check out: in those rows good.gif gets no frame, and its folder
    // may not exist at all.
    if (!writtenOfGood.isEmpty())
        QCOMPARE(pngNames(QDir(out).filePath("Split-good.gif")), writtenOfGood);
    // A damaged file still gets every frame that arrived.
    if (obstacle == "cut off")
        QCOMPARE(pngNames(QDir(out).filePath("Split-broken.gif")), numberedNames(0, 1));
    for (const QString& name : std::as_const(writtenOfGood)) {
        const QString problem = writtenFrameProblem(QDir(out).filePath("Split-good.gif/" + name), good,
                                                    QFileInfo(name).baseName().toUInt());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    // In both cases the last row is other.gif, which must come out whole although the file before
    // it failed.
    if (obstacle == "folder named like a frame" || obstacle == "file named like the folder")
        verifySplit(rows.last(), QDir(out).filePath("Split-other.gif"));
}

void TestSplit::closingDuringSplitStopsAndCloses() {
    const QString first = longFixture("first.gif");
    const QString second = fixture("second.gif", 2);
    addRows({first, second});
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    const QString out = output();
    SplitWatcher watcher(*form_, QDir(out).filePath("Split-first.gif"));
    bool closed = false;
    watcher.onPass = [&](const SplitPass& pass) {
        if (closed || !pass.frameLine.startsWith("Reading frames: "))
            return;
        // Set before close() so that later passes do not ask to close again while the split is
        // stopping.
        closed = true;
        // Closing asks first; the Yes stops the split as "Cancel Split" does.
        dialogs_->confirmAnswers << Answer::Yes;
        // The first close is refused, even after the Yes, because the split is still at work. The
        // window goes away by itself once the run has stopped, which is what isVisible() checks
        // after split() has returned.
        QVERIFY(!form_->close());
    };
    split(out);
    QCOMPARE(dialogs_->confirmations,
             (QStringList{"Split selected item?", "A split is running. Stop it and close?"}));

    QVERIFY(closed);
    // The cancel came during reading, so there may be no frames at all; any that were written must
    // be an unbroken stretch up to the last.
    verifyHighestFrames(first, QDir(out).filePath("Split-first.gif"));
    QVERIFY(!QDir(out).exists("Split-second.gif"));
    QVERIFY(!form_->isVisible());
    // Nobody is left to read an end message.
    QCOMPARE(dialogs_->messages, QStringList());
}

void TestSplit::splitsApngAndWebpLikeGifs() {
    const QString apng = folder_->filePath("anim.png");
    const QString webp = folder_->filePath("anim.webp");
    if (!framesmith::testing::writeFfmpegApng(apng) || !framesmith::testing::writeGif2Webp(webp))
        QSKIP("ffmpeg and gif2webp make the fixtures (scripts/setup.sh installs them)");
    addRows({apng, webp});
    selectRows({0, 1});
    const QString out = output();
    split(out);
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    for (const QString& name : {QStringLiteral("anim.png"), QStringLiteral("anim.webp")}) {
        const QString splitFolder = QDir(out).filePath("Split-" + name);
        // verifySplit() takes its frame count from the same image loader it helps to test. The
        // fixed five names here would also catch a file read with too few or too many frames.
        QCOMPARE(pngNames(splitFolder), numberedNames(0, 4));
        verifySplit(folder_->filePath(name), splitFolder);
    }
}

// The split writes from an image of its own: the user chooses another file and steps through its frames
// meanwhile, the preview showing them, and the split's files come out whole all the same.
void TestSplit::browsingGoesOnWhileASplitRuns() {
    const QString browsed = fixture("browsed.gif", 3);
    const QString longer = folder_->filePath("longer.gif");
    // Long enough that the split outlasts the click and two keys on a loaded machine: 60 frames were split
    // before the browsed file had loaded twice in 24 runs side by side.
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(200, 150, 600), longer));
    addRows({browsed, longer});
    // Only the long file is selected when the split starts. The click on the other row during the
    // run changes the selection, but not what is being split.
    selectRows({1});
    QCOMPARE(form_->shownFile().frameCount(), 600u);
    const QString out = output();
    SplitWatcher watcher(*form_, out);
    bool chosen = false;
    bool stepped = false;
    QString shownWhileSplitting;
    // Works in three steps spread over many passes: click the other file, press Right once its
    // first frame is shown, then note the size of the second. Each step waits for the preview's
    // readout, because the effect of the one before may show only at a later pass. The watcher is
    // silent outside a run, so all of it has to happen while the split is going.
    watcher.onPass = [&](const SplitPass&) {
        if (!chosen) {
            chosen = true;
            const QRect row = form_->ListView1->visualRect(form_->ListView1->model()->index(0, 1));
            QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        } else if (!stepped && form_->Panel2->readout().startsWith("Frame 1 / 3")) {
            stepped = true;
            QTest::keyClick(form_->ListBox1, Qt::Key_Right);
        } else if (stepped && form_->Panel2->readout().startsWith("Frame 2 / 3")) {
            shownWhileSplitting = QStringLiteral("%1x%2")
                                      .arg(form_->Panel2->frame().width())
                                      .arg(form_->Panel2->frame().height());
        }
    };
    split(out);

    QVERIFY(stepped);
    // Three frames make fixture() draw 9x7, while the file being split is 200x150, so the size
    // tells whose frame the preview held.
    QCOMPARE(shownWhileSplitting, QStringLiteral("9x7")); // the browsed file's frame, not the split's
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    verifySplit(longer, QDir(out).filePath("Split-longer.gif"));
    // Once over, the file split last is shown.
    QCOMPARE(form_->shownFile().frameCount(), 600u);
}

// A split and a "Save All Frames" of 300 1080p frames run beside the window: while they do, its event loop
// goes on (timers fire, a click on the list loads the file clicked), and the files come out whole.
void TestSplit::windowAnswersWhileLongJobsRun() {
    const QString big = folder_->filePath("big.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(1920, 1080, 300), big));
    const QString small = fixture("small.gif", 3);
    addRows({big, small});
    selectRows({0});
    const QString out = output();
    int ticks = 0;
    int ticksWhileRunning = 0;
    bool clickedDuringJob = false;
    QTimer ticker;
    // jobRunning() is true during a split and during "Save All Frames" alike, so this one handler
    // serves both halves of the test.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (!form_->jobRunning())
            return;
        ++ticksWhileRunning;
        if (clickedDuringJob)
            return;
        // One click per job: the flag is set before the click and reset between the two jobs. The
        // click goes to small.gif, the file that is not being written.
        clickedDuringJob = true;
        const QRect row = form_->ListView1->visualRect(form_->ListView1->model()->index(1, 1));
        QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    });
    ticker.start(1);
    split(out);
    QVERIFY(clickedDuringJob);
    // A single tick could fall at the very start or end of the job; more than one shows that the
    // event loop kept turning in between.
    QVERIFY2(ticksWhileRunning > 1, qPrintable(QString::number(ticksWhileRunning)));
    QCOMPARE(dialogs_->messages, QStringList{"Split Successfully"});
    QCOMPARE(pngNames(QDir(out).filePath("Split-big.gif")).size(), 300);

    // The split shows the file it split last; Save All writes that one, the window answering meanwhile.
    QCOMPARE(form_->shownFile().frameCount(), 300u);
    const QString all = output("all");
    dialogs_->directoryAnswers << all;
    // Both are reset before the click, so that ticks and clicks left from the split cannot satisfy
    // the checks on the second job.
    ticksWhileRunning = 0;
    clickedDuringJob = false;
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    // Waits on the job itself, as "Cancel Split" is on only during a split and would say nothing
    // here.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    QVERIFY(clickedDuringJob);
    QVERIFY2(ticksWhileRunning > 1, qPrintable(QString::number(ticksWhileRunning)));
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("Save Successful"));
    QCOMPARE(pngNames(all).size(), 300);
    // The first, a middle and the last frame are compared in full; for the rest the count has to
    // do. "Save All Frames" numbers its files from 1, unlike the split: frame 0 is in 1.png and
    // frame 299 in 300.png.
    for (const int frame : {0, 150, 299}) {
        const QString problem = writtenFrameProblem(
            QDir(all).filePath(QStringLiteral("%1.png").arg(frame + 1)), big, std::uint32_t(frame));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// code moc generates for the class, necessary because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestSplit)
#include "tst_split.moc"
