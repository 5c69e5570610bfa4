// Every case of the shared GIF conformance suite: size, frame count and the pixels of every composed frame.
#include "Corpus.h"
#include "Image.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QTest>

using namespace framesmith::imaging;

namespace {

using Section = QMap<QString, QString>;

// The suite's .conf files: [section] headers and "key = value" lines, '#' comments.
QMap<QString, Section> readConf(const QString& path) {
    QMap<QString, Section> sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            sections[current][line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return sections;
}

QImage expectedFrame(const Section& frame, int width, int height) {
    const QString folder = framesmith::testing::corpusPath(QStringLiteral("gif-suite"));
    if (frame.contains(QStringLiteral("image")))
        return QImageReader(folder + u'/' + frame.value(QStringLiteral("image")))
            .read()
            .convertToFormat(QImage::Format_RGBA8888);
    QFile raw(folder + u'/' + frame.value(QStringLiteral("pixels")));
    if (!raw.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = raw.readAll();
    if (bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * width * 4, std::size_t(width) * 4);
    return image;
}

// The first pixel that differs, or an empty string. Fully transparent expected pixels only need to stay
// transparent.
QString firstDifference(const Canvas& actual, const QImage& expected) {
    for (int y = 0; y < actual.height; ++y) {
        const std::uint8_t* got = actual.row(y);
        const std::uint8_t* want = expected.constScanLine(y);
        for (int x = 0; x < actual.width; ++x, got += 4, want += 4) {
            const bool same = want[3] == 0 ? got[3] == 0 : std::memcmp(got, want, 4) == 0;
            if (!same)
                return QStringLiteral("(%1,%2): got %3,%4,%5,%6 want %7,%8,%9,%10")
                    .arg(x)
                    .arg(y)
                    .arg(got[0])
                    .arg(got[1])
                    .arg(got[2])
                    .arg(got[3])
                    .arg(want[0])
                    .arg(want[1])
                    .arg(want[2])
                    .arg(want[3]);
        }
    }
    return {};
}

// The suite draws images without a delay of their own into the same frame as the images after them. Browsers
// (and the Windows imaging service this program stood on) show every image as a frame of its own, so here the
// suite's frame k is the frame after which the images it merges have all been drawn.
struct BrowserFrames {
    std::uint32_t count;
    QList<std::uint32_t> matchingSuiteFrames;
};

const QMap<QString, BrowserFrames>& framesWhereBrowsersDiffer() {
    static const QMap<QString, BrowserFrames> table{
        {QStringLiteral("images-combine"), {4, {3}}},
        {QStringLiteral("images-overlap"), {2, {1}}},
        {QStringLiteral("high-color"), {4, {3}}},
        {QStringLiteral("dispose-restore-previous"), {5, {1, 2, 3, 4}}},
        {QStringLiteral("animation-multi-image"), {7, {0, 2, 4, 6}}},
        {QStringLiteral("animation-multi-image-explicit-zero-delay"), {7, {0, 2, 4, 6}}},
        // A plain-text extension is not drawn by browsers; the image after it is.
        {QStringLiteral("plain-text"), {1, {}}},
        // The suite refuses an index past the colour table; browsers draw it in opaque black (tst_image
        // checks those pixels).
        {QStringLiteral("invalid-colors"), {1, {}}},
        // The suite shows the empty screen of a file without any image, or whose only image has no area;
        // browsers show nothing of it.
        {QStringLiteral("no-data"), {0, {}}},
        {QStringLiteral("image-zero-width"), {0, {}}},
        {QStringLiteral("image-zero-height"), {0, {}}},
        {QStringLiteral("image-zero-size"), {0, {}}},
    };
    return table;
}

} // namespace

class TestGifSuite : public QObject {
    Q_OBJECT

  private slots:
    void composedFramesMatch_data();
    void composedFramesMatch();
};

void TestGifSuite::composedFramesMatch_data() {
    QTest::addColumn<QString>("name");
    QFile list(framesmith::testing::corpusPath(QStringLiteral("gif-suite/TESTS")));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTest::newRow("corpus absent") << QString();
        return;
    }
    while (!list.atEnd()) {
        const QString name = QString::fromUtf8(list.readLine()).trimmed();
        if (!name.isEmpty())
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestGifSuite::composedFramesMatch() {
    FRAMESMITH_REQUIRE_CORPUS();
    QFETCH(QString, name);
    const QString folder = framesmith::testing::corpusPath(QStringLiteral("gif-suite"));
    const QMap<QString, Section> conf = readConf(folder + u'/' + name + QStringLiteral(".conf"));
    const Section config = conf.value(QStringLiteral("config"));
    const int width = config.value(QStringLiteral("width")).toInt();
    const int height = config.value(QStringLiteral("height")).toInt();
    const QStringList frames = config.value(QStringLiteral("frames")).split(u',', Qt::SkipEmptyParts);

    Image image = Image::load((folder + u'/' + config.value(QStringLiteral("input"))).toStdString());
    const auto differing = framesWhereBrowsersDiffer().constFind(name);
    const bool browsersDiffer = differing != framesWhereBrowsersDiffer().constEnd();
    const bool noFrames = browsersDiffer ? differing->count == 0 : frames.isEmpty();
    if (noFrames) {
        QVERIFY2(!image.hasImage(), "a file the suite expects no frames of must give no image");
        QCOMPARE(image.frameCount(frameDimensionTime), 0u);
        return;
    }
    QVERIFY2(image.hasImage(), image.loadFailure().message().c_str());
    QCOMPARE(image.width(), std::uint32_t(width));
    QCOMPARE(image.height(), std::uint32_t(height));
    QCOMPARE(image.frameCount(frameDimensionTime),
             browsersDiffer ? differing->count : std::uint32_t(frames.size()));
    for (qsizetype suiteFrame = 0; suiteFrame < frames.size(); ++suiteFrame) {
        const std::uint32_t index =
            browsersDiffer ? differing->matchingSuiteFrames.value(suiteFrame) : std::uint32_t(suiteFrame);
        QVERIFY(image.selectActiveFrame(frameDimensionTime, index).ok());
        const QImage expected = expectedFrame(conf.value(frames[suiteFrame].trimmed()), width, height);
        QVERIFY2(!expected.isNull(), "expected frame unreadable");
        const QString difference = firstDifference(*image.activeFrame(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("frame %1 %2").arg(index).arg(difference)));
    }
}

QTEST_GUILESS_MAIN(TestGifSuite)
#include "tst_gifsuite.moc"
