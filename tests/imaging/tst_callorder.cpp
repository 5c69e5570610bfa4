// A decoder refuses calls out of order (composing past the last frame, resuming past it, resuming on a canvas
// of another size) in every format, and goes on as if the refused call had not been made.
#include "AnimationDecoder.h"
#include "EncodedFixtures.h"
#include "FrameChecks.h"
#include "GifFixture.h"
#include "MotionFixtures.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::imaging;
using namespace framesmith::testing;

enum class Misuse { ComposePastTheEnd, ResumePastTheEnd, BaseOfAnotherSize };
// Lets Misuse travel through the test table's columns and QFETCH, which carry values by meta-type.
// The macro has to stand at global scope, so the enum is kept outside the unnamed namespace.
Q_DECLARE_METATYPE(Misuse)

namespace {

// Returns the path written, or an empty string on failure, which the test checks before opening.
QString writeFixture(const QString& format, const QString& folder) {
    if (format == QLatin1String("gif")) {
        const QString path = folder + QStringLiteral("/frames.gif");
        return writeFixtureGif(solidFramesGif(24, 16, 5), path) ? path : QString();
    }
    if (format == QLatin1String("apng")) {
        const QString path = folder + QStringLiteral("/frames.png");
        return writeFfmpegApng(path) ? path : QString();
    }
    if (format == QLatin1String("webp")) {
        const QString path = folder + QStringLiteral("/frames.webp");
        return writeGif2Webp(path) ? path : QString();
    }
    // Any name not matched above ends here, and all but "avif" get the MP4. A format added to the
    // table therefore needs its own branch, or its rows would quietly test MP4 again.
    const MotionFixture fixture =
        format == QLatin1String("avif") ? MotionFixture::AvifSequence : MotionFixture::H264Mp4;
    return writeMotionFixture(fixture, folder);
}

// Every frame in order, as a decoder that was never misused gives them.
std::vector<Canvas> framesInOrder(AnimationDecoder& decoder) {
    std::vector<Canvas> frames;
    // The loop stops at the first refusal, whether that is the end or a frame that failed, so the
    // caller compares the count with frameCount(). It also leaves the decoder past its last frame,
    // which one of the misuses relies on.
    for (Result<const Canvas*> composed = decoder.composeNext(); composed; composed = decoder.composeNext())
        frames.push_back(*composed.value());
    return frames;
}

// Moves the decoder on by one frame as it checks, so the order of calls matters. A failed
// composition gives false without touching the value.
bool composesAs(AnimationDecoder& decoder, const Canvas& expected) {
    Result<const Canvas*> composed = decoder.composeNext();
    return composed && composed.value()->rgba == expected.rgba;
}

} // namespace

class TestCallOrder : public QObject {
    Q_OBJECT

  private slots:
    void refusedAndGoesOn_data();
    void refusedAndGoesOn();
};

void TestCallOrder::refusedAndGoesOn_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<Misuse>("misuse");
    // Five formats by three misuses make 15 rows, named like "gif, resume past the end". An empty
    // encoder means the fixture needs no outside tool, so those rows are not skipped.
    const struct {
        const char* format;
        const char* encoder;
    } formats[] = {
        {"gif", ""}, {"apng", "ffmpeg"}, {"webp", "gif2webp"}, {"avif", "ffmpeg"}, {"mp4", "ffmpeg"}};
    const struct {
        const char* name;
        Misuse misuse;
    } misuses[] = {{"compose past the end", Misuse::ComposePastTheEnd},
                   {"resume past the end", Misuse::ResumePastTheEnd},
                   {"base of another size", Misuse::BaseOfAnotherSize}};
    for (const auto& format : formats)
        for (const auto& misuse : misuses)
            QTest::addRow("%s, %s", format.format, misuse.name)
                << QString::fromLatin1(format.format) << QString::fromLatin1(format.encoder) << misuse.misuse;
}

void TestCallOrder::refusedAndGoesOn() {
    QFETCH(QString, format);
    QFETCH(QString, encoder);
    QFETCH(Misuse, misuse);
    if (!encoder.isEmpty() && QStandardPaths::findExecutable(encoder).isEmpty())
        QSKIP(qPrintable(encoder + QStringLiteral(" not installed (scripts/setup.sh installs it)")));
    QTemporaryDir folder;
    const QString path = writeFixture(format, folder.path());
    QVERIFY(!path.isEmpty());
    Result<std::unique_ptr<AnimationDecoder>> opened = openAnimation(path.toStdString(), {});
    QVERIFY(opened.ok());
    AnimationDecoder& decoder = *opened.value();
    const std::vector<Canvas> frames = framesInOrder(decoder);
    QCOMPARE(frames.size(), std::size_t(decoder.frameCount()));
    // Frames 0 and 1 are both compared below, so a shorter fixture could not be used.
    QVERIFY(frames.size() >= 2);
    const Canvas blank(decoder.width(), decoder.height());

    // Past the end stands the decoder framesInOrder() left; the others stand after frame 0.
    if (misuse != Misuse::ComposePastTheEnd) {
        QVERIFY(decoder.resumeAt(0, blank).ok());
        QVERIFY(composesAs(decoder, frames[0]));
    }
    // Taken just before the misuse, to show afterwards that the refused call did not move the
    // decoder.
    const std::uint32_t standingAt = decoder.nextIndex();
    Status refused;
    switch (misuse) {
    case Misuse::ComposePastTheEnd:
        refused = decoder.composeNext().failure();
        break;
    case Misuse::ResumePastTheEnd:
        // The base is the decoder's own, so the index alone is wrong: with 5 frames it asks for 6,
        // beyond even the position after the last frame.
        refused = decoder.resumeAt(decoder.frameCount() + 1, decoder.nextBase());
        break;
    case Misuse::BaseOfAnotherSize:
        // Here the index is valid and only the canvas is wrong, by a single column.
        refused = decoder.resumeAt(0, Canvas(decoder.width() + 1, decoder.height()));
        break;
    }
    QCOMPARE(refused.error, ImagingError::BadCallOrder);
    QCOMPARE(decoder.nextIndex(), standingAt);

    // Past the end there is no next frame to go on with, so this case shows the decoder still
    // works by going back to the start. The other two must continue without a resume, since one
    // would hide a position or canvas disturbed by the refused call.
    if (misuse == Misuse::ComposePastTheEnd) {
        QVERIFY(decoder.resumeAt(0, blank).ok());
        QVERIFY(composesAs(decoder, frames[0]));
    }
    // All three cases arrive here with frame 0 just composed, so frame 1 must come out as it did
    // in the undisturbed run.
    QVERIFY(composesAs(decoder, frames[1]));
}

QTEST_GUILESS_MAIN(TestCallOrder)
#include "tst_callorder.moc"
