/*
 * Drives the main window's ways of saving frames with mouse clicks and scripted dialogs, then
 * compares the files written with the source GIF. A test queues the dialog answers first, then
 * clicks Button2 for the selected frames or Button3 for all of them, or triggers
 * SaveAsSpriteSheet1. Saving all and the sprite sheet run as jobs, so their results may be read
 * only once jobRunning() is false. The messages and questions that dialogs_ recorded are checked
 * too, so a dialog too many or too few fails a test just as a wrong pixel does.
 */
#include "CanvasImage.h"
#include "Corpus.h"
#include "GifDropList.h"
#include "GifFixture.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "WindowTestCase.h"
#include "WrittenFrames.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using framesmith::testing::allFileNames;
using framesmith::testing::native;
using framesmith::testing::numberedNames;
using framesmith::testing::ScriptedDialogs;
using framesmith::testing::writeBytes;
using framesmith::testing::writtenFrameProblem;

namespace {

// A point in window coordinates for reading a grabbed picture: the halves are integer divisions,
// 89 + 263 and 255 + 100, giving (352, 355). It holds only while the preview covers that spot in
// the window's opening layout.
const QPoint previewCentre(89 + 527 / 2, 255 + 201 / 2);

} // namespace

class TestExport : public WindowTestCase {
    Q_OBJECT

  private slots:
    void withoutSelectionAsksForOne();
    void oneSelectedFrameGoesWhereTheDialogSays();
    void oneSelectedFrameIsTheSelectedNotTheLastActive();
    void severalSelectedFramesAreNamedByLabel();
    void cancelledDialogsWriteNothing_data();
    void cancelledDialogsWriteNothing();
    void saveAllNumbersFromOne_data();
    void saveAllNumbersFromOne();
    void saveAllWithoutFramesSaysSo_data();
    void saveAllWithoutFramesSaysSo();
    void failuresAreNamedInsteadOfSuccess_data();
    void failuresAreNamedInsteadOfSuccess();
    void spriteSheetOfTheFileShown();
    void spriteSheetWithoutFileSaysSo();
    void replacingFilesAsksOnce_data();
    void replacingFilesAsksOnce();

  private:
    QString fixture(const QString& name, int frameCount);
    void load(const QString& gif);
    void clickFrame(int item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void verifyWritten(const QString& png, const QString& gif, std::uint32_t frame);
};

// Writes a GIF of 8 x 8 frames, each of one solid colour, into the test folder. Returns its path,
// or an empty string if it could not be written.
QString TestExport::fixture(const QString& name, int frameCount) {
    const QString path = folder_->filePath(name);
    if (!framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(8, 8, frameCount), path))
        return {};
    return path;
}

// Opens the file and shows it, as a user would. The answer must be queued before the click on
// Open, because the dialog takes it during that click.
void TestExport::load(const QString& gif) {
    dialogs_->openAnswers << QStringList{gif};
    QTest::mouseClick(form_->Open, Qt::LeftButton);
    // The file just opened is expected in the last row; the click on that row is what shows it and
    // fills the frame list.
    const int row = form_->ListView1->rowCount() - 1;
    const QRect place = form_->ListView1->visualRect(form_->ListView1->model()->index(row, 1));
    QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    // A load chooses the frame shown; these tests choose their frames themselves, from none.
    form_->ListBox1->clearSelection();
}

// Items count from zero, while labels and file names count from one. With ControlModifier the
// click toggles the item and keeps the rest of the selection; without it the item becomes the only
// one selected.
void TestExport::clickFrame(int item, Qt::KeyboardModifiers modifiers) {
    const QRect place = form_->ListBox1->visualItemRect(form_->ListBox1->item(item));
    QTest::mouseClick(form_->ListBox1->viewport(), Qt::LeftButton, modifiers, place.center());
}

// A failed QVERIFY2 leaves only this helper: the test is marked as failed, but the caller runs on.
void TestExport::verifyWritten(const QString& png, const QString& gif, std::uint32_t frame) {
    const QString problem = writtenFrameProblem(png, gif, frame);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestExport::withoutSelectionAsksForOne() {
    load(fixture("five.gif", 5));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(dialogs_->messages, QStringList{"please select one frame"});
    // The message must come instead of a save dialog, not after one.
    QVERIFY(dialogs_->saveRequests.isEmpty());
}

void TestExport::oneSelectedFrameGoesWhereTheDialogSays() {
    const QString gif = fixture("five.gif", 5);
    load(gif);
    clickFrame(2);
    const QString target = folder_->filePath("chosen.png");
    // The target exists beforehand and no confirmation is queued: the path that the save dialog
    // returns is written without a further question. The check of the pixels at the end proves
    // that these bytes are gone.
    QVERIFY(writeBytes(target, "replaced without a question"));
    dialogs_->saveAnswers << target;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);

    QCOMPARE(dialogs_->saveRequests.size(), 1);
    QCOMPARE(dialogs_->saveRequests.front().filter, QStringLiteral("PNG|*.png"));
    QCOMPARE(dialogs_->saveRequests.front().defaultSuffix, QStringLiteral("png"));
    QCOMPARE(dialogs_->messages, QStringList{"Save Successful"});
    verifyWritten(target, gif, 2);
}

void TestExport::oneSelectedFrameIsTheSelectedNotTheLastActive() {
    const QString gif = fixture("five.gif", 5);
    load(gif);
    clickFrame(1);
    clickFrame(3, Qt::ControlModifier);
    dialogs_->directoryAnswers << folder_->path();
    // Two items are selected, so this first save asks for a folder. It also leaves the last frame
    // saved, 3, as the active one, which sets up the difference between active and selected that
    // the second save needs.
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    // Ctrl+click takes item 3 out of the selection but leaves it focused, and its frame active: item 1 is
    // the one selected.
    clickFrame(3, Qt::ControlModifier);
    QCOMPARE(form_->ListBox1->selectedItems().size(), 1);
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 3u);
    const QString target = folder_->filePath("one.png");
    dialogs_->saveAnswers << target;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);

    // One message for each of the two saves.
    QCOMPARE(dialogs_->messages, (QStringList{"Save Successful", "Save Successful"}));
    verifyWritten(target, gif, 1);
    // Saving moves the active frame to the one saved, and the window's own frame number has to
    // follow it.
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 1u);
    QCOMPARE(form_->shownFile().currentFrame(), 1);
}

void TestExport::severalSelectedFramesAreNamedByLabel() {
    const QString gif = fixture("five.gif", 5);
    load(gif);
    clickFrame(1);
    clickFrame(3, Qt::ControlModifier);
    // The plain click drops items 1 and 3 and leaves only item 0. The Ctrl+clicks then give {0,
    // 1}, {0, 1, 3} and, with 0 toggled off, {1, 3}. The item clicked last is thus not in the
    // selection, and must not be saved.
    clickFrame(0);
    clickFrame(1, Qt::ControlModifier);
    clickFrame(3, Qt::ControlModifier);
    clickFrame(0, Qt::ControlModifier);
    QCOMPARE(form_->ListBox1->selectedItems().size(), 2);
    const QString out = folder_->filePath("out");
    QVERIFY(QDir().mkpath(out));
    dialogs_->directoryAnswers << out;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);

    QCOMPARE(dialogs_->directoryCaptions, QStringList{"Select Directory"});
    QCOMPARE(dialogs_->messages, QStringList{"Save Successful"});
    // The names are the list's labels with their spaces kept, so items 1 and 3 become " 2 .png"
    // and " 4 .png". Saving all frames uses plain numbers instead, and the two sets of names do
    // not collide.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{" 2 .png", " 4 .png"}));
    verifyWritten(QDir(out).filePath(" 2 .png"), gif, 1);
    verifyWritten(QDir(out).filePath(" 4 .png"), gif, 3);
    // The preview is left on the last frame saved.
    QCOMPARE(form_->shownFile().currentFrame(), 3);
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 3u);
    const QRgb drawn = form_->grab().toImage().pixel(previewCentre);
    // The colour is packed as 0xRRGGBB and taken apart by shifts. qRgb adds full alpha, which the
    // pixel of the grabbed window must have as well for the two to be equal.
    const std::uint32_t colour = framesmith::testing::fixturePaletteColour(3);
    QCOMPARE(drawn, qRgb(int(colour >> 16) & 0xff, int(colour >> 8) & 0xff, int(colour) & 0xff));
}

void TestExport::cancelledDialogsWriteNothing_data() {
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<bool>("saveAll");
    QTest::newRow("save dialog of one frame") << QList<int>{2} << false;
    QTest::newRow("folder picker of several") << QList<int>{1, 2} << false;
    QTest::newRow("folder picker of all") << QList<int>{} << true;
}

void TestExport::cancelledDialogsWriteNothing() {
    QFETCH(QList<int>, items);
    QFETCH(bool, saveAll);
    load(fixture("five.gif", 5));
    // load() left nothing selected, so each Ctrl+click adds its item.
    for (int item : items)
        clickFrame(item, Qt::ControlModifier);
    // Exactly one selected frame leads to the save dialog; several, or saving all with none
    // selected, lead to the folder picker. The empty string stands for a dialog that was
    // cancelled.
    if (items.size() == 1)
        dialogs_->saveAnswers << QString();
    else
        dialogs_->directoryAnswers << QString();
    QTest::mouseClick(saveAll ? form_->Button3 : form_->Button2, Qt::LeftButton);
    // QTRY keeps the event loop running while it waits, so a job can report its end; where no job
    // was started it passes at once.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    // Cancelling is silent: neither success nor failure is reported.
    QCOMPARE(dialogs_->messages, QStringList());
    QCOMPARE(QDir(folder_->path()).entryList({"*.png"}, QDir::Files), QStringList());
}

void TestExport::saveAllNumbersFromOne_data() {
    QTest::addColumn<QString>("gif");
    QTest::addColumn<int>("frameCount");
    QTest::newRow("three frames") << QStringLiteral("three.gif") << 3;
    QTest::newRow("one frame") << QStringLiteral("one.gif") << 1;
    QTest::newRow("corpus muybridge") << QStringLiteral("real/muybridge.gif") << 15;
}

void TestExport::saveAllNumbersFromOne() {
    QFETCH(QString, gif);
    QFETCH(int, frameCount);
    if (gif.startsWith("real/")) {
        FRAMESMITH_REQUIRE_CORPUS();
        gif = framesmith::testing::corpusPath(gif);
    } else {
        gif = fixture(gif, frameCount);
    }
    load(gif);
    // Makes frame 0 the one shown, so that the checks at the end can tell whether the job moved it
    // while going through the frames.
    clickFrame(0);
    const QString out = folder_->filePath("out");
    QVERIFY(QDir().mkpath(out));
    // One file of that name is already there, which forces the question in its singular form. Its
    // content is no image, so the later comparison fails if it was not replaced.
    QVERIFY(writeBytes(QDir(out).filePath("1.png"), "stale"));
    dialogs_->directoryAnswers << out;
    dialogs_->confirmAnswers << framesmith::ui::Answer::Yes;
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);

    QCOMPARE(dialogs_->confirmations,
             QStringList{QStringLiteral("1 of these files exists in %1. Replace it?").arg(native(out))});
    QCOMPARE(dialogs_->messages, QStringList{"Save Successful"});
    // The whole folder is compared, so a missing number and a file left over both fail.
    QCOMPARE(allFileNames(out), numberedNames(1, frameCount));
    // File names count from one and frames from zero: 1.png holds frame 0, and for the 15 frames
    // of the corpus file 15.png holds frame 14.
    for (int number = 1; number <= frameCount; ++number)
        verifyWritten(QDir(out).filePath(QStringLiteral("%1.png").arg(number)), gif,
                      std::uint32_t(number - 1));
    // The frame the user chose stays the one shown, and the hourglass is gone.
    QCOMPARE(form_->shownFile().image().activeFrameIndex(), 0u);
    QCOMPARE(form_->shownFile().currentFrame(), 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestExport::saveAllWithoutFramesSaysSo_data() {
    QTest::addColumn<bool>("loadUndecodable");
    QTest::newRow("nothing loaded yet") << false;
    QTest::newRow("file did not decode") << true;
}

void TestExport::saveAllWithoutFramesSaysSo() {
    QFETCH(bool, loadUndecodable);
    if (loadUndecodable) {
        const QString broken = folder_->filePath("broken.gif");
        QVERIFY(writeBytes(broken, "plain text, not an image"));
        load(broken);
    }
    // Nothing to save: the command is off, and its handler, reached another way, says why.
    QVERIFY(!form_->Button3->isEnabled());
    // A click on a disabled button does nothing, so the handler is called directly.
    form_->Button3Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    QCOMPARE(dialogs_->messages, QStringList{"Nothing was saved: no animation with frames is loaded."});
    // The refusal comes before the folder picker; nobody is asked for a folder that will not be
    // used.
    QVERIFY(dialogs_->directoryCaptions.isEmpty());
}

void TestExport::failuresAreNamedInsteadOfSuccess_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("obstacle");
    // Lines naming a file give it relative to the test folder and are compared up to the system's reason.
    QTest::addColumn<QStringList>("expectedLines");
    // The folder itself is the failure here, so the report has one entry although the GIF has
    // three frames.
    QTest::newRow("all frames into a file's place")
        << "all"
        << "folder is a file"
        << QStringList{"1 of 1 frame could not be saved:", "blocked: cannot create the folder"};
    // The report lists three failures by name and sums up the rest: 5 failures give three lines
    // and "and 2 more".
    QTest::newRow("all frames of five without a PNG encoder")
        << "all five"
        << "no encoder"
        << QStringList{"5 of 5 frames could not be saved:", "out/1.png: no encoder for this format",
                       "out/2.png: no encoder for this format", "out/3.png: no encoder for this format",
                       "and 2 more"};
    QTest::newRow("all frames, one name taken by a folder")
        << "all"
        << "2.png is a folder" << QStringList{"1 of 3 frames could not be saved:", "out/2.png: cannot write"};
    // Items 0 and 1 are selected, so the names are " 1 .png" and " 2 .png", and only the second is
    // blocked.
    QTest::newRow("several frames, one name taken by a folder")
        << "several"
        << " 2 .png is a folder"
        << QStringList{"1 of 2 frames could not be saved:", "out/ 2 .png: cannot write"};
    QTest::newRow("one frame without a PNG encoder")
        << "one"
        << "no encoder"
        << QStringList{"1 of 1 frame could not be saved:", "out/one.png: no encoder for this format"};
    // The dialog answers with the path of the GIF being shown. Writing there would destroy the
    // source of the frames, so it must be refused.
    QTest::newRow("one frame over the GIF it comes from")
        << "one"
        << "the source itself"
        << QStringList{"1 of 1 frame could not be saved:",
                       "three.gif: cannot write (it is a source file of this run)"};
}

void TestExport::failuresAreNamedInsteadOfSuccess() {
    QFETCH(QString, command);
    QFETCH(QString, obstacle);
    QFETCH(QStringList, expectedLines);
    const QString gif = command == "all five" ? fixture("five.gif", 5) : fixture("three.gif", 3);
    load(gif);
    QString out = folder_->filePath("out");
    QVERIFY(QDir().mkpath(out));
    if (obstacle == "folder is a file") {
        out = folder_->filePath("blocked");
        QVERIFY(writeBytes(out, "a file, not a folder"));
    } else if (obstacle.endsWith("is a folder")) {
        // Cuts the 12 characters of " is a folder" off the obstacle, leaving the name to block.
        // The leading space of " 2 .png" survives, as it must to match the name made from the
        // label.
        QVERIFY(QDir(out).mkdir(obstacle.chopped(int(strlen(" is a folder")))));
    } else if (obstacle != "the source itself") {
        // Takes the encoder away from the window, so that each frame to be saved fails for the
        // same reason.
        form_->PngEncoderClsid = {};
    }
    if (command == "one") {
        clickFrame(1);
        dialogs_->saveAnswers << (obstacle == "the source itself" ? gif : QDir(out).filePath("one.png"));
    } else {
        clickFrame(0);
        clickFrame(1, Qt::ControlModifier);
        dialogs_->directoryAnswers << out;
    }
    QTest::mouseClick(command.startsWith("all") ? form_->Button3 : form_->Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);

    // Failures are gathered into a single message, and no "Save Successful" comes with it.
    QCOMPARE(dialogs_->messages.size(), 1);
    const QStringList lines = dialogs_->messages.front().split('\n');
    QCOMPARE(lines.size(), expectedLines.size());
    QCOMPARE(lines.front(), expectedLines.front());
    for (int line = 1; line < lines.size(); ++line) {
        // The heading was compared above. A line with ": " names a file: "out/2.png: cannot write"
        // gets the test folder put in front and must be the start of the actual line, so whatever
        // the system adds after it is ignored. A line without it, such as "and 2 more", must match
        // entirely.
        const QString& expected = expectedLines.at(line);
        if (!expected.contains(": "))
            QCOMPARE(lines.at(line), expected);
        else
            QVERIFY2(lines.at(line).startsWith(native(folder_->filePath(expected))),
                     qPrintable(lines.at(line)));
    }
    // What could be written still was.
    if (obstacle == "2.png is a folder") {
        verifyWritten(QDir(out).filePath("1.png"), gif, 0);
        verifyWritten(QDir(out).filePath("3.png"), gif, 2);
    }
    if (obstacle == " 2 .png is a folder")
        verifyWritten(QDir(out).filePath(" 1 .png"), gif, 0);
    // The GIF is read from disk again to show that the refused save left its three frames in
    // place.
    if (obstacle == "the source itself")
        QCOMPARE(framesmith::imaging::Image::load(gif.toStdString())
                     .frameCount(framesmith::imaging::frameDimensionTime),
                 3u);
}

// The tests defined below still run, since QTest finds them through the slots declared in the
// class.
QTEST_MAIN(TestExport)
void TestExport::spriteSheetOfTheFileShown() {
    const QString gif = fixture(QStringLiteral("walk.gif"), 5);
    load(gif);
    const QString out = folder_->filePath("sheet");
    QVERIFY(QDir().mkpath(out));
    dialogs_->directoryAnswers << out;
    form_->SaveAsSpriteSheet1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);

    QCOMPARE(dialogs_->messages, QStringList{"Sprite sheet saved to " + native(out)});
    // Hidden files are listed too, so a leftover of that kind would fail the comparison. The names
    // are fixed and do not come from walk.gif.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"sheet.json", "sheet.png"}));
    QFile description(QDir(out).filePath("sheet.json"));
    QVERIFY(description.open(QIODevice::ReadOnly));
    // If the text is not valid JSON or has no "frames", this yields an empty array, and the size
    // check stops the test before the loop.
    const QJsonArray frames =
        QJsonDocument::fromJson(description.readAll()).object().value("frames").toArray();
    QCOMPARE(frames.size(), 5);
    // Every frame cut from the atlas is the frame the window saves.
    const QImage atlas(QDir(out).filePath("sheet.png"));
    for (int index = 0; index < frames.size(); ++index) {
        const QJsonObject box = frames.at(index).toObject().value("frame").toObject();
        const QImage cut = atlas.copy(box.value("x").toInt(), box.value("y").toInt(), box.value("w").toInt(),
                                      box.value("h").toInt());
        // Makes the window's image compose frame index, to be compared with the cut at the same
        // index; the order of the JSON array must therefore be the order of the frames.
        QVERIFY(form_->shownFile()
                    .image()
                    .selectActiveFrame(framesmith::imaging::frameDimensionTime, index)
                    .ok());
        // QImage treats pictures of different formats as unequal, so both sides are brought to one
        // format first.
        QCOMPARE(cut.convertToFormat(QImage::Format_RGBA8888),
                 framesmith::imaging::copyToImage(*form_->shownFile().image().activeFrame())
                     .convertToFormat(QImage::Format_RGBA8888));
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestExport::spriteSheetWithoutFileSaysSo() {
    QVERIFY(!form_->SaveAsSpriteSheet1->isEnabled());
    // Called directly, because triggering a disabled action does nothing.
    form_->SaveAsSpriteSheet1Click();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    QCOMPARE(dialogs_->messages, QStringList{"Nothing was saved: no animation with frames is loaded."});
    QVERIFY(dialogs_->directoryCaptions.isEmpty());
}

void TestExport::replacingFilesAsksOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("there"); // files in the folder before the save
    QTest::addColumn<QList<framesmith::ui::Answer>>("answers");
    QTest::addColumn<QString>("question"); // %1 is the folder
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("after"); // the folder's files afterwards
    using framesmith::ui::Answer;
    const QStringList allFive{"1.png", "2.png", "3.png", "4.png", "5.png"};
    QTest::newRow("all: three of five there, No")
        << "all" << QStringList{"1.png", "2.png", "3.png"} << QList<Answer>{Answer::No}
        << "3 of these files exist in %1. Replace them?" << QStringList{"Nothing was saved."}
        << QStringList{"1.png", "2.png", "3.png"};
    QTest::newRow("all: three of five there, Yes")
        << "all" << QStringList{"1.png", "2.png", "3.png"} << QList<Answer>{Answer::Yes}
        << "3 of these files exist in %1. Replace them?" << QStringList{"Save Successful"} << allFive;
    // Near misses must not raise the question: 6.png lies beyond the five frames, and " 1 .png" is
    // a name used only when saving selected frames. With the five new files the folder ends with
    // eight.
    QTest::newRow("all: only other names there")
        << "all" << QStringList{"6.png", "1.png.txt", " 1 .png"} << QList<Answer>{} << QString()
        << QStringList{"Save Successful"}
        << QStringList{" 1 .png", "1.png", "1.png.txt", "2.png", "3.png", "4.png", "5.png", "6.png"};
    QTest::newRow("several: one of two there, No")
        << "several" << QStringList{" 4 .png"} << QList<Answer>{Answer::No}
        << "1 of these files exists in %1. Replace it?" << QStringList{"Nothing was saved."}
        << QStringList{" 4 .png"};
    QTest::newRow("several: both there, Yes")
        << "several" << QStringList{" 2 .png", " 4 .png"} << QList<Answer>{Answer::Yes}
        << "2 of these files exist in %1. Replace them?" << QStringList{"Save Successful"}
        << QStringList{" 2 .png", " 4 .png"};
    QTest::newRow("sheet: one there, No")
        << "sheet" << QStringList{"sheet.png", "sheet.json"} << QList<Answer>{Answer::No}
        << "2 of these files exist in %1. Replace them?" << QStringList{"Nothing was saved."}
        << QStringList{"sheet.json", "sheet.png"};
    // Pages named "sheet-0" count towards the question although this save writes only sheet.png
    // and sheet.json, and they stay in the folder. "sheets.png" merely looks similar and is not
    // counted.
    QTest::newRow("sheet: pages of an earlier sheet there, Yes")
        << "sheet" << QStringList{"sheet-0.png", "sheet-0.json", "sheets.png"} << QList<Answer>{Answer::Yes}
        << "2 of these files exist in %1. Replace them?" << QStringList{"Sprite sheet saved to %1"}
        << QStringList{"sheet-0.json", "sheet-0.png", "sheet.json", "sheet.png", "sheets.png"};
}

// Asked once, whatever the count, with the folder as the desktop writes it; No leaves every file as it was.
void TestExport::replacingFilesAsksOnce() {
    QFETCH(QString, command);
    QFETCH(QStringList, there);
    QFETCH(QList<framesmith::ui::Answer>, answers);
    QFETCH(QString, question);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, after);
    const QString gif = fixture("five.gif", 5);
    load(gif);
    const QString out = folder_->filePath("out");
    QVERIFY(QDir().mkpath(out));
    for (const QString& name : there)
        QVERIFY(writeBytes(QDir(out).filePath(name), "the user's own"));
    dialogs_->directoryAnswers << out;
    dialogs_->confirmAnswers = answers;
    // Saving selected frames is done when the click returns; the other two commands run as jobs
    // and need the wait.
    if (command == "all") {
        QTest::mouseClick(form_->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    } else if (command == "several") {
        clickFrame(1);
        clickFrame(3, Qt::ControlModifier);
        QTest::mouseClick(form_->Button2, Qt::LeftButton);
    } else {
        form_->SaveAsSpriteSheet1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!form_->jobRunning(), 60000);
    }

    // The list must hold exactly one question, however many files are there, or none if no name is
    // taken.
    QCOMPARE(dialogs_->confirmations,
             question.isEmpty() ? QStringList() : QStringList{question.arg(native(out))});
    QStringList expectedMessages;
    // Only the sprite sheet's message has a %1 for the folder; arg returns the others unchanged.
    for (const QString& message : messages)
        expectedMessages << message.arg(native(out));
    QCOMPARE(dialogs_->messages, expectedMessages);
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), after);
    const bool replaced = !answers.isEmpty() && answers.front() == framesmith::ui::Answer::Yes;
    for (const QString& name : there) {
        QFile file(QDir(out).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Tells which of the earlier files this save should have overwritten: only after Yes, and
        // then only pictures and JSON files that are not pages of an earlier sheet or the similar
        // "sheets.png". For "1.png" after Yes it is true, for "sheet-0.png" false.
        const bool written = replaced && after.contains(name) &&
                             (name.endsWith(".png") || name.endsWith(".json")) &&
                             !name.startsWith("sheet-") && name != "sheets.png";
        // Checks both ways: a file expected to be written must have lost the user's text, and any
        // other must still hold exactly that.
        QCOMPARE(file.readAll() == "the user's own", !written);
    }
}

#include "tst_export.moc"
