#include "GifFixture.h"
#include "Image.h"
#include "ImageEncoders.h"
#include "PngWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace framesmith::imaging;

namespace {

// Stands for a format yet to come: its bytes tell the canvas it was given.
Result<std::vector<std::uint8_t>> sizeAsBytes(const Canvas& canvas) {
    return std::vector<std::uint8_t>{std::uint8_t(canvas.width), std::uint8_t(canvas.height)};
}

std::vector<std::uint8_t> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

} // namespace

class ImageEncodersTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row is looked up by its MIME type alone and names its own files.
    void everyRowIsComplete() {
        std::set<std::string_view> mimeTypes;
        for (const ImageEncoder& encoder : imageEncoders()) {
            QVERIFY(!encoder.name.empty());
            QVERIFY(encoder.encode);
            QVERIFY(encoder.extension.size() > 1 && encoder.extension.front() == '.');
            QVERIFY2(mimeTypes.insert(encoder.mimeType).second, encoder.mimeType.data());
            QCOMPARE(encoderForMimeType(encoder.mimeType), &encoder);
        }
    }

    void findsByMimeTypeExactly_data() {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<bool>("found");
        QTest::newRow("image/png") << "image/png" << true;
        QTest::newRow("case differs") << "image/PNG" << false;
        QTest::newRow("prefix only") << "image/pn" << false;
        QTest::newRow("empty type") << "" << false;
        QTest::newRow("not written") << "image/gif" << false;
    }

    void findsByMimeTypeExactly() {
        QFETCH(QString, mimeType);
        QFETCH(bool, found);
        const std::string type = mimeType.toStdString();
        QCOMPARE(encoderForMimeType(type) != nullptr, found);
    }

    // Split frames are named after this row, so what it holds is what the files are called.
    void pngRowIsThePngEncoder() {
        const ImageEncoder& png = pngEncoder();
        QCOMPARE(png.name, std::string_view("PNG"));
        QCOMPARE(png.mimeType, std::string_view("image/png"));
        QCOMPARE(png.extension, std::string_view(".png"));
        Canvas canvas(3, 2);
        canvas.rgba.assign(canvas.rgba.size(), 0x80);
        QCOMPARE(png.encode(canvas).value(), encodePng(canvas).value());
        const Result<std::vector<std::uint8_t>> empty = png.encode(Canvas{});
        QVERIFY(!empty);
        QCOMPARE(empty.failure().error, ImagingError::NoImage);
    }

    // A save writes what its row encodes, so a new format needs no more than its row; PNG frames are the ones
    // encodePng gives.
    void saveWritesWhatTheRowEncodes() {
        QTemporaryDir folder;
        const QString gif = folder.filePath("a.gif");
        QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(5, 3, 2), gif));
        Image image = Image::load(gif.toStdString());
        QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
        const ImageEncoder sizeFormat{"Size", "image/x-size", ".size", sizeAsBytes};
        const QString sized = folder.filePath("1.size");
        QVERIFY(image.save(sized.toStdString(), &sizeFormat).ok());
        QCOMPARE(fileBytes(sized), (std::vector<std::uint8_t>{5, 3}));
        const QString png = folder.filePath("1.png");
        QVERIFY(image.save(png.toStdString(), &pngEncoder()).ok());
        QCOMPARE(fileBytes(png), encodePng(*image.activeFrame()).value());
    }
};

QTEST_GUILESS_MAIN(ImageEncodersTest)
#include "tst_ImageEncoders.moc"
