#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::imaging;

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const std::vector<std::uint8_t> someBytes{0x89, 'P', 'N', 'G', 0, 1, 2, 3};

} // namespace

// The writer takes bytes from any encoder and needs none: this test links the output target alone.
class AtomicFileTest : public QObject {
    Q_OBJECT

  private slots:
    void replacesExistingFile() {
        QTemporaryDir folder;
        const QString target = folder.filePath("0.png");
        QVERIFY(writeFileAtomically(target.toStdString(), std::vector<std::uint8_t>(100, 7)));
        const Status status = writeEncodedFile(target.toStdString(), someBytes);
        QVERIFY2(status, status.detail.c_str());
        QCOMPARE(contentsOf(target),
                 QByteArray(reinterpret_cast<const char*>(someBytes.data()), qsizetype(someBytes.size())));
        QCOMPARE(filesIn(folder.path()), QStringList{"0.png"});
    }

    void failedWriteLeavesNoFileAndSaysWhy_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        // A regular file where a folder should be: nothing can be created under it.
        QTest::newRow("a file for the folder") << "blocker"
                                               << "Not a directory";
        // A folder in the way of the final name: the bytes get written, the rename is refused.
        QTest::newRow("a folder for the file") << "0.png/inside"
                                               << "";
    }

    void failedWriteLeavesNoFileAndSaysWhy() {
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QString target = folder.filePath("0.png");
        if (obstacle == "blocker") {
            QFile blocker(folder.filePath("blocker"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            target = folder.filePath("blocker/0.png");
        } else {
            QVERIFY(QDir(folder.path()).mkpath(obstacle));
        }
        const Status status = writeEncodedFile(target.toStdString(), someBytes);
        QCOMPARE(status.error, ImagingError::WriteFailed);
        QVERIFY(!status.detail.empty());
        if (!reason.isEmpty())
            QCOMPARE(QString::fromStdString(status.detail), reason);
        QCOMPARE(filesIn(folder.path()), obstacle == "blocker" ? QStringList{"blocker"} : QStringList{});
        QVERIFY(obstacle == "blocker" || QFileInfo(target).isDir());
    }

    // An encoder that gave nothing is reported as it said, and no file is made.
    void encoderFailureWritesNothing() {
        QTemporaryDir folder;
        const QString target = folder.filePath("empty.png");
        const Status status =
            writeEncodedFile(target.toStdString(), Failure{ImagingError::NoImage, "no pixels"});
        QCOMPARE(status.error, ImagingError::NoImage);
        QCOMPARE(status.detail, std::string("no pixels"));
        QVERIFY(filesIn(folder.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_AtomicFile.moc"
