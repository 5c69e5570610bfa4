#include "WindowSplit.h"

#include "EncoderClsid.h"
#include "FilePaths.h"
#include "LastFrameFirstSplit.h"
#include "Platform.h"
#include "PrintableText.h"
#include "Unit1.h"
#include "WindowTexts.h"

#include "GifDropList.h"
#include <QLabel>
#include <QProgressBar>

#include <chrono>

namespace framesmith::ui {

namespace {

// The pace at which the status line counts the frames being read, and the window handles what the user did
// meanwhile: an animation's, not every frame's.
constexpr std::chrono::milliseconds progressInterval(40);
// The progress bar's steps per file: the frames of each file share them.
constexpr int progressSteps = 1000;

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

} // namespace

WindowSplit::WindowSplit(TForm1& form, const imaging::DecodeLimits& limits)
    : form_(form), limits_(limits),
      report_(QStringLiteral("file"), QStringLiteral("files"), QStringLiteral("split")) {}

RunReport WindowSplit::run(const QStringList& paths, const QString& outputFolder) {
    std::vector<std::filesystem::path> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        files.push_back(toFileSystemPath(path));
    imaging::LastFrameFirstSplit split(image_, encoderForClsid(form_.PngEncoderClsid), progressInterval);
    // A file the run does not reach, cancelled before it, must not keep what the run before said of it.
    for (const QString& path : paths)
        form_.ListView1->clearStatus(form_.ListView1->rowOf(path));
    form_.ProgressBar1->setRange(0, int(files.size()) * progressSteps);
    form_.ProgressBar1->setValue(0);
    form_.ProgressBar1->show();
    static_cast<void>(split.run(files, toFileSystemPath(outputFolder), *this));
    form_.ProgressBar1->hide();
    image_ = imaging::Image();
    // The file split last is shown once the run is over; during it the user browsed what they chose.
    if (lastLoaded_)
        static_cast<void>(form_.LoadGifFrames(nativePath(*lastLoaded_)));
    ReturnFreedMemory();
    return report_;
}

bool WindowSplit::goOn() {
    ProcessMessages();
    return !form_.SplitCancelled;
}

void WindowSplit::fileMissing(const std::filesystem::path& source) {
    form_.lblSplitProgressGIFTips->setText(printable(nativePath(source)) +
                                           text(WindowTexts::missingFileSuffix));
    // Its end comes next, with the reason for the GIF list.
    fileRow_ = form_.ListView1->rowOf(nativePath(source));
}

void WindowSplit::fileStarting(std::size_t number, std::size_t count, const std::filesystem::path& source) {
    fileNumber_ = number;
    fileRow_ = form_.ListView1->rowOf(nativePath(source));
    showProgress(0, 1);
    form_.lblSplitProgressGIFTips->setText(
        text(WindowTexts::splitProgressText).arg(number).arg(count).arg(printable(nativePath(source))));
    // Shown before the file is read, which can take a while, and without the last file's frame count.
    form_.lblSplitProgressFrameTips->clear();
    form_.lblSplitProgressGIFTips->repaint();
    form_.lblSplitProgressFrameTips->repaint();
}

imaging::Status WindowSplit::load(const std::filesystem::path& source) {
    lastLoaded_ = source;
    // The file before goes first: two files' frames are never held at once.
    image_ = imaging::Image();
    image_ = imaging::Image::load(source, limits_);
    showFrameLine(text(WindowTexts::frameTotalText).arg(image_.frameCount(imaging::frameDimensionTime)));
    return image_.loadFailure();
}

void WindowSplit::reading(std::uint32_t composed, std::uint32_t frameCount) {
    showFrameLine(text(WindowTexts::readingProgressText).arg(composed).arg(frameCount));
}

void WindowSplit::framesRead(std::uint32_t frameCount) {
    showFrameLine(text(WindowTexts::frameTotalText).arg(frameCount));
}

void WindowSplit::frameWritten(std::uint32_t written, std::uint32_t frameCount) {
    showFrameLine(text(WindowTexts::frameProgressText).arg(written).arg(frameCount));
    showProgress(written, frameCount);
}

void WindowSplit::showProgress(std::uint32_t written, std::uint32_t frameCount) {
    const int withinFile = frameCount == 0 ? 0 : int(std::uint64_t(written) * progressSteps / frameCount);
    form_.ProgressBar1->setValue(int(fileNumber_ - 1) * progressSteps + withinFile);
}

void WindowSplit::fileEnded(const std::optional<imaging::SplitFailure>& failure) {
    const std::optional<WriteFailure> failed = failure ? std::optional(WriteFailure(*failure)) : std::nullopt;
    report_.record(failed);
    // A split that did not fall short wrote every frame of the file.
    form_.ListView1->setStatus(
        fileRow_,
        failed ? failed->reason
               : text(WindowTexts::framesWrittenText).arg(image_.frameCount(imaging::frameDimensionTime)));
}

void WindowSplit::showFrameLine(const QString& line) {
    form_.lblSplitProgressFrameTips->setText(line);
}

} // namespace framesmith::ui
