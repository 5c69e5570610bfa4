// A file read for decoding: its content as the file holds it, mapped or read, and a mapped file cut short by
// another program while it is held, which must read as damage instead of ending the process.
#include "ApngFormat.h"
#include "FileBytes.h"
#include "FrameChecks.h"
#include "GifFormat.h"
#include "WebpFormat.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

constexpr std::size_t page = 4096;

// The bus errors that reach the handler this test installs before any file is mapped: what the program's
// own handler must pass on.
std::atomic<int> busErrorsPassedOn{0};
std::atomic<std::uintptr_t> lastFaultAddress{0};

void testBusHandler(int, siginfo_t* info, void*) {
    busErrorsPassedOn.fetch_add(1);
    if (info->si_code <= 0)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    lastFaultAddress.store(address);
    mmap(reinterpret_cast<void*>(address & ~(page - 1)), page, PROT_READ,
         MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

QByteArray randomBytes(std::size_t size) {
    std::mt19937 generator{std::uint32_t(size)};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

bool sameBytes(const FileContent& content, const QByteArray& bytes) {
    return content.size() == std::size_t(bytes.size()) &&
           (content.empty() || std::memcmp(content.data(), bytes.constData(), content.size()) == 0);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool cutShort(const QString& path, off_t size) {
    return truncate(QFile::encodeName(path).constData(), size) == 0;
}

// Animations of 40 frames of 160 x 120 noise, each through the format's encoder in ffmpeg: files well past
// the size that is mapped, whose frames take equal parts of them.
struct NoiseAnimation {
    const char* name;
    QStringList encoding; // ffmpeg's options for the output
    const DecoderFormat* format;
};

const NoiseAnimation noiseAnimations[] = {
    {"noise.gif", {"-f", "gif"}, &gifFormat},
    {"noise.webp", {"-c:v", "libwebp_anim", "-lossless", "1", "-loop", "0", "-f", "webp"}, &webpFormat},
    {"noise.png", {"-plays", "0", "-f", "apng"}, &apngFormat},
};

void addNoiseRows() {
    QTest::addColumn<int>("animation");
    for (int k = 0; k < int(std::size(noiseAnimations)); ++k)
        QTest::newRow(noiseAnimations[k].name) << k;
}

QString writeNoise(const NoiseAnimation& animation, const QTemporaryDir& folder) {
    const QString path = folder.filePath(QString::fromLatin1(animation.name));
    if (QFile::exists(path))
        return path;
    const QStringList source = {
        "-v",        "error", "-y", "-f", "lavfi", "-i", "color=gray:s=160x120:r=10,noise=alls=100:allf=t+u",
        "-frames:v", "40"};
    return runEncoder(QStringLiteral("ffmpeg"), source + animation.encoding + QStringList{path}) ? path
                                                                                                 : QString();
}

// Every frame the decoder composes, up to the first it cannot.
std::vector<Canvas> composedFrames(AnimationDecoder& decoder) {
    std::vector<Canvas> frames;
    while (decoder.nextIndex() < decoder.frameCount()) {
        Result<const Canvas*> frame = decoder.composeNext();
        if (!frame)
            break;
        frames.push_back(*frame.value());
    }
    return frames;
}

// The frames of the first half of the file, as a file that ends there gives them: all but the one the end
// falls in are whole.
std::vector<Canvas> framesBeforeHalf(const QByteArray& whole) {
    const auto half = std::span(reinterpret_cast<const std::uint8_t*>(whole.constData()), whole.size() / 2);
    Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(half, {});
    if (!decoder || !decoder.value()->damage())
        return {};
    std::vector<Canvas> frames = composedFrames(*decoder.value());
    frames.resize(std::min<std::size_t>(frames.size(), decoder.value()->damage()->frameNumber - 1));
    return frames;
}

// A file to cut at its half while it is mapped, and what it holds before.
struct CutCandidate {
    QString path;
    QByteArray whole;
    std::vector<Canvas> beforeCut;
};

bool startWith(const std::vector<Canvas>& frames, const std::vector<Canvas>& first) {
    if (frames.size() < first.size())
        return false;
    for (std::size_t k = 0; k < first.size(); ++k)
        if (frames[k].rgba != first[k].rgba)
            return false;
    return true;
}

} // namespace

class FileBytesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void contentIsTheFiles_data();
    void contentIsTheFiles();
    void unreadableFilesSayWhy();
    void filesPastTheGuardedMappingsAreRead();
    void fileCutBeforeIndexingDecodesAsZerosPastTheCut_data() { addNoiseRows(); }
    void fileCutBeforeIndexingDecodesAsZerosPastTheCut();
    void fileCutWhileComposingGivesTheFramesBeforeTheCut_data() { addNoiseRows(); }
    void fileCutWhileComposingGivesTheFramesBeforeTheCut();
    void busErrorsElsewhereReachTheHandlerBefore();

  private:
    // A copy in folder, to be cut, of the noise animation written once for the whole test.
    QString noiseCopy(int animation, const QTemporaryDir& folder);
    // The same with its bytes and the frames its first half holds whole; false where it could not be made.
    bool cutCandidate(int animation, const QTemporaryDir& folder, CutCandidate& file);

    QTemporaryDir written_;
};

QString FileBytesTest::noiseCopy(int animation, const QTemporaryDir& folder) {
    const QString original = writeNoise(noiseAnimations[animation], written_);
    const QString copy = folder.filePath(QString::fromLatin1(noiseAnimations[animation].name));
    return !original.isEmpty() && QFile::copy(original, copy) ? copy : QString();
}

bool FileBytesTest::cutCandidate(int animation, const QTemporaryDir& folder, CutCandidate& file) {
    file.path = noiseCopy(animation, folder);
    if (file.path.isEmpty())
        return false;
    file.whole = readAll(file.path);
    file.beforeCut = framesBeforeHalf(file.whole);
    return file.beforeCut.size() >= 10;
}

void FileBytesTest::initTestCase() {
    struct sigaction action = {};
    action.sa_sigaction = testBusHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    QVERIFY(sigaction(SIGBUS, &action, nullptr) == 0);
}

void FileBytesTest::contentIsTheFiles_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("empty") << qsizetype(0) << false;
    QTest::newRow("one byte") << qsizetype(1) << false;
    QTest::newRow("a page") << qsizetype(page) << false;
    QTest::newRow("a page short of 128 KiB") << qsizetype(124 * 1024) << false;
    QTest::newRow("2 MiB, whole pages") << qsizetype(2 << 20) << true;
    QTest::newRow("1 MiB and 3 bytes, into a last page") << qsizetype((1 << 20) + 3) << true;
}

void FileBytesTest::contentIsTheFiles() {
    QFETCH(qsizetype, size);
    QFETCH(bool, mapped);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("content"));
    const QByteArray bytes = randomBytes(std::size_t(size));
    QVERIFY(writeFile(path, bytes));
    Result<FileContent> content = readFileBytes(path.toStdString(), {});
    QVERIFY(content.ok());
    QCOMPARE(content.value().mapped(), mapped);
    QCOMPARE(content.value().size(), std::size_t(size));
    QVERIFY(sameBytes(content.value(), bytes));
    // Moved, the bytes stay where they were: decoders index into them before they take them over.
    const std::uint8_t* const start = content.value().data();
    const FileContent taken = std::move(content.value());
    QCOMPARE(taken.data(), start);
    QCOMPARE(taken.size(), std::size_t(size));
    QVERIFY(content.value().empty());
}

void FileBytesTest::unreadableFilesSayWhy() {
    const QTemporaryDir folder;
    const QString big = folder.filePath(QStringLiteral("big"));
    QVERIFY(writeFile(big, randomBytes(1 << 20)));
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    DecodeLimits belowBig;
    belowBig.maxFileBytes = (1 << 20) - 1;
    const struct {
        QString path;
        DecodeLimits limits;
        ImagingError error;
        std::string detail;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing")),
         {},
         ImagingError::FileNotFound,
         "No such file or directory"},
        {folder.filePath(QStringLiteral("big/under")), {}, ImagingError::FileNotFound, "Not a directory"},
        {folder.path(), {}, ImagingError::ReadFailed, "Is a directory"},
        {pipe, {}, ImagingError::ReadFailed, "not a regular file"},
        {big, belowBig, ImagingError::TooLarge, ""},
    };
    for (const auto& unreadable : cases) {
        const Result<FileContent> content = readFileBytes(unreadable.path.toStdString(), unreadable.limits);
        QVERIFY2(!content.ok(), qPrintable(unreadable.path));
        QCOMPARE(content.failure().error, unreadable.error);
        QCOMPARE(content.failure().detail, unreadable.detail);
    }
}

// Each mapping held takes a place among the guarded ones; once they are all taken, files are read as small
// ones are, and give the same bytes.
void FileBytesTest::filesPastTheGuardedMappingsAreRead() {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("held"));
    const QByteArray bytes = randomBytes(256 * 1024);
    QVERIFY(writeFile(path, bytes));
    std::vector<FileContent> held;
    std::size_t mapped = 0;
    for (int k = 0; k < 400; ++k) {
        Result<FileContent> content = readFileBytes(path.toStdString(), {});
        QVERIFY(content.ok());
        QVERIFY(sameBytes(content.value(), bytes));
        mapped += content.value().mapped();
        held.push_back(std::move(content.value()));
    }
    QVERIFY(mapped > 0);
    QVERIFY(mapped < held.size());
    // Places are given back with their mappings.
    held.clear();
    Result<FileContent> again = readFileBytes(path.toStdString(), {});
    QVERIFY(again.ok() && again.value().mapped());
}

// A file cut short before its mapping is indexed reads as the bytes before the cut followed by zeros, and
// decodes as such content does in memory: the GIF as its frames up to the cut followed by empty blocks, the
// APNG as data that ends in the frame cut, the WebP, whose chunks past the cut are zeros, not at all.
void FileBytesTest::fileCutBeforeIndexingDecodesAsZerosPastTheCut() {
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    QFETCH(int, animation);
    const QTemporaryDir folder;
    CutCandidate file;
    QVERIFY(cutCandidate(animation, folder, file));
    const auto& [path, whole, beforeCut] = file;
    const QByteArray zerosPastCut =
        whole.left(whole.size() / 2) + QByteArray(whole.size() - whole.size() / 2, 0);
    Result<std::unique_ptr<AnimationDecoder>> expected = openAnimation(bytesOf(zerosPastCut), {});

    Result<FileContent> content = readFileBytes(path.toStdString(), {});
    QVERIFY(content.ok() && content.value().mapped());
    QVERIFY(cutShort(path, whole.size() / 2));
    Result<std::unique_ptr<AnimationDecoder>> decoder =
        noiseAnimations[animation].format->open(std::move(content.value()), {});
    QCOMPARE(decoder.ok(), expected.ok());
    if (!expected.ok()) {
        QCOMPARE(decoder.failure().message(), expected.failure().message());
        return;
    }
    QCOMPARE(decoder.value()->frameCount(), expected.value()->frameCount());
    QCOMPARE(decoder.value()->damage().has_value(), expected.value()->damage().has_value());
    if (decoder.value()->damage())
        QCOMPARE(decoder.value()->damage()->message(), expected.value()->damage()->message());
    const std::vector<Canvas> frames = composedFrames(*decoder.value());
    QVERIFY(startWith(frames, composedFrames(*expected.value())));
    QVERIFY(startWith(frames, beforeCut));
}

void FileBytesTest::fileCutWhileComposingGivesTheFramesBeforeTheCut() {
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    QFETCH(int, animation);
    const QTemporaryDir folder;
    CutCandidate file;
    QVERIFY(cutCandidate(animation, folder, file));
    const auto& [path, whole, beforeCut] = file;

    Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(path.toStdString(), {});
    QVERIFY(decoder.ok());
    QCOMPARE(decoder.value()->frameCount(), 40u);
    QVERIFY(cutShort(path, whole.size() / 2));
    // The frames past the cut are composed from zeros, whatever they show; the ones before it are whole.
    QVERIFY(startWith(composedFrames(*decoder.value()), beforeCut));
    QCOMPARE(busErrorsPassedOn.load(), 0);
}

void FileBytesTest::busErrorsElsewhereReachTheHandlerBefore() {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("foreign"));
    QVERIFY(writeFile(path, randomBytes(1 << 20)));
    // The program's handler is in place once a file was mapped.
    Result<FileContent> guarded = readFileBytes(path.toStdString(), {});
    QVERIFY(guarded.ok() && guarded.value().mapped());
    const int passedBefore = busErrorsPassedOn.load();

    QCOMPARE(raise(SIGBUS), 0);
    QCOMPARE(busErrorsPassedOn.load(), passedBefore + 1);

    // A mapping of the test's own, not the program's: its fault is the test handler's to mend.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    void* foreign = mmap(nullptr, 1 << 20, PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    QVERIFY(foreign != MAP_FAILED);
    QVERIFY(cutShort(path, 0));
    const volatile std::uint8_t* beyond = static_cast<const std::uint8_t*>(foreign) + 3 * page + 5;
    QCOMPARE(int(*beyond), 0);
    QCOMPARE(busErrorsPassedOn.load(), passedBefore + 2);
    QCOMPARE(lastFaultAddress.load(), reinterpret_cast<std::uintptr_t>(beyond));
    munmap(foreign, 1 << 20);
}

QTEST_GUILESS_MAIN(FileBytesTest)
#include "tst_filebytes.moc"
