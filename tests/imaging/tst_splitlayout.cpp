// Where a split writes: names taken from the source, folders that stay inside the chosen output folder, and
// folders of one run that never collide.
#include "FrameNamePattern.h"
#include "ImagingError.h"
#include "SplitLayout.h"

#include <QRegularExpression>
#include <QTest>

using namespace framesmith::imaging;
using std::filesystem::path;

// Checks how a source path becomes a folder and file names, by comparing strings and paths with
// fixed expectations; the paths are made up and the tests create no files. A function ending in
// _data fills a table, and QTest runs its partner once per row. The folder tests with
// SplitRunFolders depend on call order, since one object remembers the sources it has already
// placed. The last test covers the wording of failures, with and without a detail.
class TestSplitLayout : public QObject {
    Q_OBJECT

  private slots:
    void fileNameFollowsTheLastSeparator_data();
    void fileNameFollowsTheLastSeparator();
    void splitFolderStaysInsideTheOutputFolder_data();
    void splitFolderStaysInsideTheOutputFolder();
    void frameFilesAreNumbered();
    void runGivesEachSourceItsOwnFolder();
    void longNamesAreShortenedToFit_data();
    void longNamesAreShortenedToFit();
    void failuresReadAsSentences();
};

// The name is whatever follows the last separator, taken as it stands: a trailing separator gives
// an empty name, and dots and spaces are not tidied here.
void TestSplitLayout::fileNameFollowsTheLastSeparator_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::newRow("absolute") << "/home/ann/walk.gif"
                              << "walk.gif";
    QTest::newRow("relative") << "gifs/walk.gif"
                              << "walk.gif";
    QTest::newRow("bare name") << "walk.gif"
                               << "walk.gif";
    QTest::newRow("two dots in the name") << "/a/walk.final.gif"
                                          << "walk.final.gif";
    QTest::newRow("spaces kept") << "/a/ my walk .gif"
                                 << " my walk .gif";
    QTest::newRow("trailing separator") << "/a/b/"
                                        << "";
    QTest::newRow("dot dot") << "/a/.."
                             << "..";
}

void TestSplitLayout::fileNameFollowsTheLastSeparator() {
    QFETCH(QString, source);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(sourceFileName(path(source.toStdString()))), name);
}

// An empty name, "." and ".." all fall back to "unnamed", so sources without a usable name still
// get a folder.
void TestSplitLayout::splitFolderStaysInsideTheOutputFolder_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "/in/walk.gif"
                           << "/out/Split-walk.gif";
    QTest::newRow("no name") << "/in/"
                             << "/out/Split-unnamed";
    QTest::newRow("dot") << "/in/."
                         << "/out/Split-unnamed";
    QTest::newRow("dot dot") << "/in/.."
                             << "/out/Split-unnamed";
    QTest::newRow("empty") << ""
                           << "/out/Split-unnamed";
}

void TestSplitLayout::splitFolderStaysInsideTheOutputFolder() {
    QFETCH(QString, source);
    QFETCH(QString, folder);
    const path split = splitFolderFor("/out", path(source.toStdString()));
    QCOMPARE(QString::fromStdString(split.string()), folder);
    // The parent must be the output folder itself, so a source name can add one level below it and
    // no more.
    QCOMPARE(split.parent_path(), path("/out"));
}

void TestSplitLayout::frameFilesAreNumbered() {
    const FrameNamePattern names(".png");
    QCOMPARE(names.nameFor(0, {}), std::string("0.png"));
    QCOMPARE(names.nameFor(69999, {}), std::string("69999.png"));
    // The largest 32-bit index.
    QCOMPARE(names.nameFor(4294967295u, {}), std::string("4294967295.png"));
    // A window numbers the frames it saves from 1, past the largest index too.
    QCOMPARE(names.numberedFrom(1).nameFor(0, {}), std::string("1.png"));
    // Counting from 1 gives 4294967295 + 1 = 4294967296, which a 32-bit sum would wrap to 0.
    QCOMPARE(names.numberedFrom(1).nameFor(4294967295u, {}), std::string("4294967296.png"));
}

void TestSplitLayout::runGivesEachSourceItsOwnFolder() {
    // One object serves the whole run, and the numbers follow the order in which new sources are
    // first asked for.
    SplitRunFolders run("/out");
    QCOMPARE(run.folderFor("/a/walk.gif"), path("/out/Split-walk.gif"));
    QCOMPARE(run.folderFor("/b/walk.gif"), path("/out/Split-walk.gif (2)"));
    QCOMPARE(run.folderFor("/c/walk.gif"), path("/out/Split-walk.gif (3)"));
    // The same file again, however the path is spelt, keeps its folder.
    QCOMPARE(run.folderFor("/a/walk.gif"), path("/out/Split-walk.gif"));
    // Dropping "." and "x/.." leaves /a/walk.gif, the first source, so no new number is used up.
    QCOMPARE(run.folderFor("/a/./x/../walk.gif"), path("/out/Split-walk.gif"));
    QCOMPARE(run.folderFor("/b/walk.gif"), path("/out/Split-walk.gif (2)"));
    QCOMPARE(run.folderFor("/a/run.gif"), path("/out/Split-run.gif"));
    // A name that looks like a numbered folder does not take the place of a later copy.
    SplitRunFolders tricky("/out");
    // The literal name takes "Split-x.gif (2)" first. The second x.gif would get that same folder,
    // so it moves on to (3).
    QCOMPARE(tricky.folderFor("/a/x.gif (2)"), path("/out/Split-x.gif (2)"));
    QCOMPARE(tricky.folderFor("/a/x.gif"), path("/out/Split-x.gif"));
    QCOMPARE(tricky.folderFor("/b/x.gif"), path("/out/Split-x.gif (3)"));
}

void TestSplitLayout::longNamesAreShortenedToFit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension"); // kept after the hash
    // "Split-" is 6 bytes, the letters 246 and ".gif" 4: 256 in all, one more than the 255
    // allowed.
    QTest::newRow("one byte over") << QString(246, u'a') + ".gif"
                                   << ".gif";
    // Two bytes a character: the cut falls between characters, never inside one.
    QTest::newRow("UTF-8") << QString(130, u'\u00e9') + ".gif"
                           << ".gif";
    QTest::newRow("no extension") << QString(300, u'b') << QString();
    // The 61 bytes after the last name part are not kept as an extension, so the folder name ends
    // with the hash.
    QTest::newRow("an extension too long to keep")
        << QString(200, u'c') + "." + QString(60, u'd') << QString();
}

// The folder name keeps as much of the start as fits, a hash of the whole name and the extension, also for a
// second file of the same name, whose " (2)" must fit too.
void TestSplitLayout::longNamesAreShortenedToFit() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    SplitRunFolders run("/out");
    // The first pass uses /a/ and the second /b/ on the same run, so the second source meets a
    // taken name and gets " (2)".
    for (const QString& copy : {QString(), QStringLiteral(" (2)")}) {
        const path source = (copy.isEmpty() ? "/a/" : "/b/") + name.toStdString();
        const std::string folder = run.folderFor(source).filename().string();
        const QString shown = QString::fromStdString(folder);
        // The extension and the copy number are escaped because their dot and brackets mean
        // something else in a pattern.
        const QRegularExpressionMatch parts =
            QRegularExpression("^Split-(.+)~[0-9a-f]{8}" + QRegularExpression::escape(extension + copy) + "$")
                .match(shown);
        QVERIFY2(parts.hasMatch(), folder.c_str());
        QVERIFY2(name.startsWith(parts.captured(1)), folder.c_str());
        // The size is in bytes, not characters. 254 is accepted too, because a two-byte character
        // that does not fit whole leaves one byte unused.
        QVERIFY2(folder.size() <= 255 && folder.size() >= 254, folder.c_str());
        // A character cut in half would be invalid UTF-8 and decode to the replacement character.
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    }
}

void TestSplitLayout::failuresReadAsSentences() {
    QCOMPARE(describe(ImagingError::FileNotFound), std::string("file not found"));
    QCOMPARE(describe(ImagingError::NotDecodable), std::string("not a decodable image"));
    QCOMPARE(describe(ImagingError::TooLarge), std::string("image too large"));
    QCOMPARE(describe(ImagingError::WriteFailed), std::string("cannot write"));
    // The detail goes in brackets after the description; when it is empty, as in the next Failure,
    // the brackets are left out too. Status words its message the same way.
    QCOMPARE((Failure{ImagingError::WriteFailed, "No space left on device"}.message()),
             std::string("cannot write (No space left on device)"));
    QCOMPARE((Failure{ImagingError::NotDecodable, {}}.message()), std::string("not a decodable image"));
    QCOMPARE((Status{ImagingError::CannotCreateFolder, "Not a directory"}.message()),
             std::string("cannot create the folder (Not a directory)"));
}

// Nothing here needs a window system, so the tests run under a core application.
QTEST_GUILESS_MAIN(TestSplitLayout)
#include "tst_splitlayout.moc"
