#include "Unit1.h"

#include "CanvasImage.h"
#include "ClickableImage.h"
#include "EncoderClsid.h"
#include "FilePaths.h"
#include "FrameBrowser.h"
#include "FramePreview.h"
#include "FrameReadout.h"
#include "FrameSaver.h"
#include "FrameStep.h"
#include "GifDropList.h"
#include "LoadReport.h"
#include "MediaIcons.h"
#include "MemoryBudget.h"
#include "Platform.h"
#include "PrintableText.h"
#include "ReplaceCheck.h"
#include "ShortcutsWindow.h"
#include "SpriteSheetSaver.h"
#include "Unit1Layout.h"
#include "UnitCommon.h"
#include "UnitConst.h"
#include "WindowMemory.h"
#include "WindowSplit.h"
#include "WindowTexts.h"
#include "WindowWorkers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <vector>

namespace imaging = framesmith::imaging;
namespace UnitConst = framesmith::UnitConst;
using namespace framesmith::WindowTexts;
using framesmith::printable;
using framesmith::ui::Answer;
using framesmith::ui::FrameBrowser;
using framesmith::ui::FrameSaver;
using framesmith::ui::FrameStep;
using framesmith::ui::nativePath;
using framesmith::ui::pathInFolder;
using framesmith::ui::RunReport;
using framesmith::ui::toFileSystemPath;
using framesmith::ui::WriteFailure;

namespace {

// The file is open twice, for the commands and for the preview's composing; each keeps frames for random
// access within 64 MiB of canvases, or an eighth of the memory budget where that is less. With a quarter of a
// 24 GB machine's budget, thumbnails passed by while a 1080p GIF played filled checkpoints until the window
// held 221 MB after 10 s of it instead of 139 MB, for browsing no quicker: the first jump to its last frame
// took 92 ms either way.
imaging::DecodeLimits windowDecodeLimits() {
    constexpr std::uint64_t cacheBound = std::uint64_t(64) << 20;
    imaging::DecodeLimits limits;
    limits.pool = &framesmith::ui::windowWorkers();
    limits.maxCachedBytes = std::size_t(std::min(cacheBound, imaging::defaultMemoryBudget() / 8));
    limits.checkLater = true;
    return limits;
}

} // namespace

TForm1::TForm1(framesmith::ui::Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    const Unit1Layout layout(*this, *this);
    playback_ = new framesmith::ui::Playback(playbackTimer_, this);
    frameBrowser_ = new FrameBrowser(*ListBox1, windowDecodeLimits(), this);
    loadCheckTimer_ = new QTimer(this);
    // Often enough that a count cut short by a bad code is put right before the user gets there.
    loadCheckTimer_->setInterval(25);
    connectHandlers();
    updateActions();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::setAboutWindow(QWidget* aboutWindow) {
    aboutWindow_ = aboutWindow;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel3 && event->type() == QEvent::Resize) {
        Unit1Layout::placeCommandButtons(*this);
        Unit1Layout::placeStatusLines(*this);
    }
    if (watched == ListBox1->viewport() && event->type() == QEvent::Resize)
        frameBrowser_->requestThumbnailsInView();
    // In the lists Space would only select the focused row again; as in image viewers it plays and stops.
    if ((watched == ListBox1 || watched == ListView1) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            togglePlayback();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        togglePlayback();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::connectHandlers() {
    connectCommands();
    connectKeyboard();
    connect(playback_, &framesmith::ui::Playback::frameShown, this, &TForm1::playbackShows);
    connect(playback_, &framesmith::ui::Playback::ended, this, &TForm1::playbackEnded);
    connect(frameBrowser_, &FrameBrowser::frameComposed, this, &TForm1::showComposedFrame);
    connect(frameBrowser_, &FrameBrowser::frameNotComposed, this, &TForm1::reportFrameNotComposed);
    connect(ListView1, &GifDropList::rowChosenByKeyboard, this, &TForm1::ListView1Click);
    connect(ListView1->model(), &QAbstractItemModel::rowsInserted, this, &TForm1::updateActions);
    connect(ListView1->model(), &QAbstractItemModel::rowsRemoved, this, &TForm1::updateActions);
    connect(loadCheckTimer_, &QTimer::timeout, this, [this] {
        if (shown_.image().checkDone())
            finishLoading();
    });
    connect(Panel2, &FramePreview::frameStepRequested, this, &TForm1::stepFrames);
    Panel3->installEventFilter(this);
    ListBox1->installEventFilter(this);
    connect(ListBox1->verticalScrollBar(), &QScrollBar::valueChanged, frameBrowser_,
            &FrameBrowser::requestThumbnailsInView);
    ListBox1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
}

void TForm1::connectCommands() {
    // The focused item decides the frame: mouse clicks and keyboard moves both move the focus, and a click on
    // the item that already holds it brings its frame back after a command made another frame active.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm1::ListBox1Click);
    connect(ListBox1, &QAbstractItemView::clicked, this, &TForm1::ListBox1Click);
    connect(ListView1, &QAbstractItemView::clicked, this, &TForm1::ListView1Click);
    connect(ListView1, &GifDropList::gifFilesDropped, ListView1, &GifDropList::appendRows);
    connect(Panel2, &FramePreview::gifFilesDropped, this, &TForm1::openFiles);
    connect(Open, &QPushButton::clicked, this, &TForm1::OpenClick);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ImgList, &ClickableImage::clicked, this, &TForm1::ImgListClick);
    connect(ImgList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { PopupMenu1->popup(ImgList->mapToGlobal(position)); });
    connect(playButton, &QToolButton::clicked, this, &TForm1::togglePlayback);
    connect(previousButton, &QToolButton::clicked, this, [this] { stepFrames(FrameStep::Previous); });
    connect(nextButton, &QToolButton::clicked, this, [this] { stepFrames(FrameStep::Next); });
    connect(OnlineHelp1, &QAction::triggered, this, &TForm1::OnlineHelp1Click);
    connect(CheckForUpdate1, &QAction::triggered, this, &TForm1::CheckForUpdate1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(SaveAsSpriteSheet1, &QAction::triggered, this, &TForm1::SaveAsSpriteSheet1Click);
    connect(KeyboardShortcuts1, &QAction::triggered, this, &TForm1::KeyboardShortcuts1Click);
}

void TForm1::connectKeyboard() {
    connect(keyboard.open, &QAction::triggered, this, &TForm1::OpenClick);
    connect(keyboard.saveSelected, &QAction::triggered, this, &TForm1::Button2Click);
    connect(keyboard.saveAll, &QAction::triggered, this, &TForm1::Button3Click);
    connect(keyboard.selectAllFiles, &QAction::triggered, this, &TForm1::Button7Click);
    connect(keyboard.selectAllFrames, &QAction::triggered, ListBox1, &QListWidget::selectAll);
    connect(keyboard.deleteRows, &QAction::triggered, this, &TForm1::Button4Click);
    connect(keyboard.zoomIn, &QAction::triggered, Panel2, &FramePreview::zoomIn);
    connect(keyboard.zoomOut, &QAction::triggered, Panel2, &FramePreview::zoomOut);
    connect(keyboard.fit, &QAction::triggered, Panel2, &FramePreview::fitToPanel);
    connect(keyboard.actualSize, &QAction::triggered, Panel2, &FramePreview::showActualSize);
    connect(keyboard.fullScreen, &QAction::triggered, this, &TForm1::toggleFullScreen);
    connect(keyboard.escape, &QAction::triggered, this, &TForm1::leaveFullScreenOrStop);
    connect(keyboard.closeWindow, &QAction::triggered, this, &QWidget::close);
    connect(keyboard.quit, &QAction::triggered, this, &QApplication::closeAllWindows);
}

void TForm1::updateActions() {
    // While a split runs, the list it walks stays as it is and no other command writes files, but the user
    // may go on browsing: the split has an image of its own.
    const bool idle = !jobRunning();
    const bool anyFile = idle && ListView1->rowCount() > 0;
    const bool anyFrame = idle && shown_.frameCount() > 0;
    Open->setEnabled(idle);
    keyboard.open->setEnabled(idle);
    for (QPushButton* command : {Button7, Button4, Button5})
        command->setEnabled(anyFile);
    keyboard.selectAllFiles->setEnabled(anyFile);
    keyboard.deleteRows->setEnabled(anyFile);
    Button2->setEnabled(anyFrame);
    Button3->setEnabled(anyFrame);
    for (QAction* command : {keyboard.saveSelected, keyboard.saveAll, SaveAsSpriteSheet1})
        command->setEnabled(anyFrame);
    // There is nothing to cancel otherwise, and a box asking "Cancel Split?" would only puzzle.
    Button8->setEnabled(split_ != nullptr);
    for (QToolButton* control : {playButton, previousButton, nextButton})
        control->setEnabled(shown_.frameCount() > 1);
    const bool playing = playback_->playing();
    playButton->setIcon(framesmith::ui::mediaIcon(playing ? framesmith::ui::MediaSymbol::Pause
                                                          : framesmith::ui::MediaSymbol::Play,
                                                  palette().color(QPalette::ButtonText)));
    playButton->setToolTip(QString::fromLatin1(playing ? stopText : playText));
    Panel2->setAcceptDrops(idle);
    // Only an empty window invites: a file that did not decode leaves the preview blank, as it always has.
    Panel2->setPlaceholder(ListView1->rowCount() == 0 ? QString::fromLatin1(emptyPreviewText) : QString());
}

void TForm1::FormCreate() {
    OpenDialog1.filter = QString::fromLatin1(openFilter);
    OpenDialog1.allowMultipleFiles = true;
    SaveDialog1.filter = QString::fromLatin1(saveFilter);
    SaveDialog1.defaultSuffix = QStringLiteral("png");
    // Without a PNG encoder the class id stays all zero, and each save then reports that it has none.
    framesmith::ui::FindEncoderClsid("image/png", PngEncoderClsid);
    shown_.close();
    framesmith::ui::KeepFreedMemoryForReuse();
}

void TForm1::FormShow() {
    setWindowTitle(framesmith::ui::windowTitleFor(shown_.image().hasImage() ? shown_.path() : QString()));
}

void TForm1::FormDestroy() {
    // Their threads deliver to this window, and the playback's clock is one of its members: they stop first.
    playback_->stop();
    frameBrowser_->stopComposing();
    shown_.close();
}

void TForm1::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void TForm1::rememberBetweenRuns() {
    rememberBetweenRuns_ = true;
    framesmith::ui::WindowMemory::restore(*this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!split_) {
        if (rememberBetweenRuns_)
            framesmith::ui::WindowMemory::remember(*this);
        QWidget::closeEvent(event);
        return;
    }
    // The split's workers stop after the step they are in, the file being split gets none of its frames, and
    // the run closes the window once they have.
    event->ignore();
    if (closeAfterSplit_ ||
        dialogs_.MessageDlg(this, QString::fromLatin1(confirmCloseDuringSplitText)) != Answer::Yes)
        return;
    SplitCancelled = true;
    closeAfterSplit_ = true;
    split_->cancel();
}

void TForm1::FormPaint() {
    // Shown now, so a frame still being composed for an earlier choice must not replace it when it comes.
    frameBrowser_->stopAwaiting();
    // A copy: the preview keeps showing it while the image composes other frames.
    const imaging::Canvas* active = shown_.image().activeFrame();
    Panel2->showFrame(active ? imaging::copyToImage(*active) : QImage());
    showReadout(active ? std::optional(shown_.image().activeFrameIndex()) : std::nullopt);
}

void TForm1::showReadout(std::optional<std::uint32_t> frameIndex) {
    const framesmith::ui::FrameReadout readout =
        frameIndex ? framesmith::ui::describeFrame(shown_.image(), *frameIndex, shown_.frameCount())
                   : framesmith::ui::FrameReadout();
    Label1->setToolTip(readout.toolTip);
    Panel2->setToolTip(readout.toolTip);
    Panel2->setReadout(readout.line);
}

bool TForm1::playing() const {
    return playback_->playing();
}

void TForm1::usePlaybackClock(framesmith::ui::PlaybackClock& clock) {
    playback_->setClock(clock);
}

void TForm1::togglePlayback() {
    if (playing()) {
        stopPlayback();
        return;
    }
    const std::uint32_t frameCount = shown_.frameCount();
    if (frameCount < 2)
        return;
    // On from the frame shown; from the start again once it has reached the end.
    const int current = shown_.currentFrame();
    const bool fromShown = current >= 0 && std::uint32_t(current) + 1 < frameCount;
    playback_->start(toFileSystemPath(shown_.path()), fromShown ? std::uint32_t(current) : 0,
                     shown_.image().twinDecoder());
    updateActions();
}

void TForm1::stopPlayback() {
    if (!playing())
        return;
    playback_->stop();
    updateActions();
}

void TForm1::playbackShows(std::uint32_t frameIndex, const QImage& frame) {
    frameBrowser_->stopAwaiting();
    Panel2->showFrame(frame);
    showReadout(frameIndex);
    // The frame list follows, and the commands find the frame shown active, as after a click on its item.
    shown_.choose(frameIndex);
    frameBrowser_->markShown(frameIndex);
}

void TForm1::playbackEnded(const QString& reason) {
    if (!reason.isEmpty())
        lblSplitProgressGIFTips->setText(QStringLiteral("%1: %2").arg(shown_.path(), reason));
    updateActions();
}

void TForm1::OpenClick() {
    stopPlayback();
    OpenDialog1.startFolder = LastOpenFolder;
    const QStringList paths = dialogs_.OpenFiles(this, OpenDialog1);
    if (!paths.isEmpty())
        LastOpenFolder = QFileInfo(paths.constFirst()).absolutePath();
    openFiles(paths);
}

void TForm1::openFiles(const QStringList& paths) {
    // A file listed already is chosen where it is.
    const int firstRow = ListView1->appendRows(paths);
    if (firstRow < 0)
        return;
    ListView1->chooseRow(firstRow);
    ListView1Click();
}

void TForm1::Button7Click() {
    stopPlayback();
    ListView1->selectAll();
    ListView1->setFocus();
}

void TForm1::Button4Click() {
    stopPlayback();
    if (ListView1->selectionModel()->selectedRows().isEmpty()) {
        dialogs_.ShowMessage(this, QString::fromLatin1(noRowSelectedText));
        return;
    }
    if (dialogs_.MessageDlg(this, QString::fromLatin1(confirmDeleteText)) != Answer::Yes)
        return;
    ListView1->removeSelectedRows();
    if (ListView1->rowCount() == 0)
        showNoFile();
}

void TForm1::showNoFile() {
    stopPlayback();
    loadCheckTimer_->stop();
    frameBrowser_->stopAwaiting();
    shown_.close();
    frameSaver_.setShownFile({});
    frameBrowser_->listFrames(0);
    Label1->clear();
    lblSplitProgressFrameTips->clear();
    lblSplitProgressGIFTips->clear();
    setWindowTitle(framesmith::ui::windowTitleFor(QString()));
    FormPaint();
    updateActions();
}

void TForm1::ListView1Click() {
    stopPlayback();
    const std::optional<QString> path = ListView1->firstSelectedPath();
    if (!path)
        return;
    if (!QFileInfo(QDir::fromNativeSeparators(*path)).isFile()) {
        lblSplitProgressGIFTips->setText(printable(*path) + QString::fromLatin1(missingFileSuffix));
        return;
    }
    const imaging::Status loaded = LoadGifFrames(*path);
    // The frame line told of a split's file; the file chosen now has its total in Label1.
    lblSplitProgressFrameTips->clear();
    lblSplitProgressGIFTips->setText(framesmith::ui::loadStatusLine(*path, loaded, shown_.image()));
}

imaging::Status TForm1::LoadGifFrames(const QString& path) {
    stopPlayback();
    loadCheckTimer_->stop();
    frameBrowser_->browse(path);
    const imaging::Status loaded = shown_.open(path, windowDecodeLimits());
    frameBrowser_->shareOpenedFile(shown_.image().twin());
    if (shown_.image().checkPending())
        loadCheckTimer_->start();
    frameSaver_.setShownFile(toFileSystemPath(path));
    Label1->setText(QString::fromLatin1(frameTotalText).arg(shown_.frameCount()));
    frameBrowser_->listFrames(shown_.frameCount());
    // The frame shown is the one chosen, so that the frame commands act on it; a zoom chosen for another
    // file's size would show this one as a crop.
    if (shown_.frameCount() > 0)
        frameBrowser_->markShown(0);
    Panel2->fitToPanel();
    setWindowTitle(framesmith::ui::windowTitleFor(shown_.image().hasImage() ? path : QString()));
    FormPaint();
    updateActions();
    frameBrowser_->requestThumbnailsInView();
    return loaded;
}

void TForm1::finishLoading() {
    loadCheckTimer_->stop();
    if (!shown_.finishCheck())
        return;
    const std::uint32_t frameCount = shown_.frameCount();
    Label1->setText(QString::fromLatin1(frameTotalText).arg(frameCount));
    if (std::uint32_t(ListBox1->count()) != frameCount) {
        stopPlayback();
        frameBrowser_->listFrames(frameCount);
        // The frame shown stays unless it was one of those dropped: the last frame kept takes its place.
        frameBrowser_->markShown(std::uint32_t(shown_.currentFrame()));
        ListBox1Click();
        frameBrowser_->requestThumbnailsInView();
    }
    lblSplitProgressGIFTips->setText(
        framesmith::ui::loadStatusLine(shown_.path(), imaging::Status::success(), shown_.image()));
}

void TForm1::ListBox1Click() {
    stopPlayback();
    const int row = ListBox1->currentRow();
    if (row < 0) {
        shown_.chooseNone();
        return;
    }
    const auto frameIndex = static_cast<std::uint32_t>(row);
    // Current at once for the commands, which compose it when they need it; the preview goes on showing the
    // frame before until this one is composed off the message loop, however long composing takes.
    shown_.choose(frameIndex);
    frameBrowser_->awaitFrame(frameIndex);
}

void TForm1::showComposedFrame(std::uint32_t frameIndex, const QImage& frame) {
    showReadout(frameIndex);
    Panel2->showFrame(frame);
}

void TForm1::reportFrameNotComposed(std::uint32_t frameIndex, const QString& reason) {
    showReadout(frameIndex);
    // The frame before stays in the preview; why this one is missing goes where the file's reasons go.
    lblSplitProgressGIFTips->setText(
        QString::fromLatin1(frameMissingText).arg(printable(shown_.path())).arg(frameIndex + 1).arg(reason));
}

void TForm1::Button5Click() {
    stopPlayback();
    if (!ListView1->selectionModel()->hasSelection()) {
        dialogs_.ShowMessage(this, QString::fromLatin1(noRowSelectedText));
        return;
    }
    if (dialogs_.MessageDlg(this, QString::fromLatin1(confirmSplitText)) != Answer::Yes)
        return;
    // Taken once: what the run splits is what was selected when it started.
    const QStringList paths = ListView1->selectedPaths();
    const QString outputFolder =
        dialogs_.SelectDirectory(this, QString::fromLatin1(selectDirectoryCaption), LastSplitFolder);
    if (outputFolder.isEmpty())
        return;
    LastSplitFolder = outputFolder;
    startSplit(paths, outputFolder);
}

void TForm1::startSplit(const QStringList& paths, const QString& outputFolder) {
    SplitCancelled = false;
    runSources_ = imaging::SourceFiles();
    for (const QString& path : paths)
        runSources_.add(toFileSystemPath(path));
    split_ = std::make_unique<framesmith::ui::WindowSplit>(
        framesmith::ui::WindowSplit::Shown{lblSplitProgressGIFTips, lblSplitProgressFrameTips, ProgressBar1,
                                           ListView1},
        paths, outputFolder, framesmith::ui::encoderForClsid(PngEncoderClsid) != nullptr);
    connect(split_.get(), &framesmith::ui::WindowSplit::finished, this, &TForm1::splitEnded);
    returnMemoryOnceGone(*split_);
    updateActions();
    split_->start();
}

void TForm1::splitEnded() {
    // Deleted once its signal has returned.
    framesmith::ui::WindowSplit* split = split_.release();
    split->deleteLater();
    updateActions();
    // The frame line of a run cut short speaks of a file it did not finish.
    if (SplitCancelled)
        lblSplitProgressFrameTips->clear();
    if (closeAfterSplit_) {
        close();
        return;
    }
    // The file split last is shown once the run is over; during it the user browsed what they chose.
    if (!SplitCancelled && split->lastSplit())
        static_cast<void>(LoadGifFrames(*split->lastSplit()));
    // Checked after the last file too: a cancel during it left that file unfinished.
    dialogs_.ShowMessage(this, SplitCancelled
                                   ? split->report().stoppedMessage(QString::fromLatin1(splitCancelledText))
                                   : split->report().endMessage(QString::fromLatin1(splitDoneText)));
}

void TForm1::stepFrames(FrameStep step) {
    frameBrowser_->step(step, std::max(0, shown_.currentFrame()));
}

void TForm1::Button8Click() {
    if (!split_)
        return;
    // The split may end while the question is asked.
    if (dialogs_.MessageDlg(this, QString::fromLatin1(confirmCancelText)) != Answer::Yes || !split_)
        return;
    SplitCancelled = true;
    split_->cancel();
}

void TForm1::Button2Click() {
    stopPlayback();
    finishLoading();
    const std::vector<std::uint32_t> frames = frameBrowser_->selectedFrames();
    if (frames.empty()) {
        dialogs_.ShowMessage(this, QString::fromLatin1(noFrameSelectedText));
        return;
    }
    const std::vector<FrameSaver::Target> targets =
        frames.size() == 1 ? targetThroughDialog(frames.front()) : targetsByLabel(frames);
    if (targets.empty())
        return;
    // The selected items' frames, not whichever frame an earlier command left active.
    const RunReport report =
        frameSaver_.saveFrames(targets, [this](std::uint32_t frameIndex) { showFrame(frameIndex); });
    dialogs_.ShowMessage(this, report.endMessage(QString::fromLatin1(saveDoneText)));
}

void TForm1::showFrame(std::uint32_t frameIndex) {
    shown_.show(frameIndex);
    FormPaint();
}

std::vector<FrameSaver::Target> TForm1::targetThroughDialog(std::uint32_t frameIndex) {
    framesmith::ui::SaveFileRequest request = SaveDialog1;
    // Beside the frames saved last, else beside the animation.
    const QString folder =
        LastSaveFolder.isEmpty() ? QFileInfo(shown_.path()).absolutePath() : LastSaveFolder;
    request.suggestedPath = framesmith::ui::suggestedFramePath(folder, shown_.path(), frameIndex);
    const QString target = dialogs_.SaveFile(this, request);
    if (target.isEmpty())
        return {};
    LastSaveFolder = QFileInfo(target).absolutePath();
    return {{frameIndex, QDir::toNativeSeparators(target)}};
}

std::vector<FrameSaver::Target> TForm1::targetsByLabel(const std::vector<std::uint32_t>& frames) {
    const QString folder = dialogs_.SelectDirectory(this, QString::fromLatin1(selectDirectoryCaption),
                                                    framesFolderStart(LastSelectedFramesFolder));
    if (folder.isEmpty())
        return {};
    LastSelectedFramesFolder = folder;
    LastSaveFolder = folder;
    QStringList names;
    for (std::uint32_t frameIndex : frames)
        names << frameBrowser_->label(frameIndex) + QStringLiteral(".png");
    if (!framesmith::ui::mayReplaceExisting(this, dialogs_, folder, names))
        return {};
    std::vector<FrameSaver::Target> targets;
    for (std::size_t index = 0; index < frames.size(); ++index)
        targets.push_back({frames[index], pathInFolder(folder, names[qsizetype(index)])});
    return targets;
}

QString TForm1::framesFolderStart(const QString& pickersOwn) const {
    return pickersOwn.isEmpty() ? LastSaveFolder : pickersOwn;
}

void TForm1::Button3Click() {
    stopPlayback();
    finishLoading();
    // Before the folder picker: a folder picked for nothing would only end in this message anyway.
    if (shown_.frameCount() == 0) {
        dialogs_.ShowMessage(this, QString::fromLatin1(nothingToSaveText));
        return;
    }
    const QString folder = dialogs_.SelectDirectory(this, QString::fromLatin1(selectDirectoryCaption),
                                                    framesFolderStart(LastSaveAllFolder));
    if (folder.isEmpty())
        return;
    LastSaveAllFolder = folder;
    LastSaveFolder = folder;
    QStringList names;
    for (std::uint32_t number = 1; number <= shown_.frameCount(); ++number)
        names << QStringLiteral("%1.png").arg(number);
    if (!framesmith::ui::mayReplaceExisting(this, dialogs_, folder, names))
        return;
    if (!framesmith::ui::encoderForClsid(PngEncoderClsid)) {
        dialogs_.ShowMessage(this,
                             unencodableReport(folder, names).endMessage(QString::fromLatin1(saveDoneText)));
        return;
    }
    startSave(framesmith::ui::SaveJob::allFrames(shown_.path(), folder, this),
              QString::fromLatin1(saveDoneText));
}

// Without a PNG encoder no frame can be saved: each is told as not saved, none is begun.
RunReport TForm1::unencodableReport(const QString& folder, const QStringList& names) const {
    RunReport report(QStringLiteral("frame"), QStringLiteral("frames"), QStringLiteral("saved"));
    for (const QString& name : names)
        report.record(framesmith::ui::WriteFailure(pathInFolder(folder, name),
                                                   imaging::Status{imaging::ImagingError::NoEncoder, {}}));
    return report;
}

void TForm1::startSave(framesmith::ui::SaveJob* job, const QString& successText) {
    save_.reset(job);
    updateActions();
    connect(job, &framesmith::ui::SaveJob::finished, this, [this, successText] {
        // Deleted once its signal has returned.
        framesmith::ui::SaveJob* ended = save_.release();
        ended->deleteLater();
        updateActions();
        dialogs_.ShowMessage(this, ended->report().endMessage(successText));
    });
    returnMemoryOnceGone(*job);
    job->start();
}

void TForm1::returnMemoryOnceGone(QObject& job) {
    // What a run freed stays in the heap between the small buffers of every worker that encoded: a window
    // idle after seven splits of a 1080p GIF held 255 MB instead of 100 MB.
    connect(&job, &QObject::destroyed, this, [] { framesmith::ui::ReturnFreedMemory(); });
}

void TForm1::ImgListClick() {
    PopupMenu1->popup(QCursor::pos());
}

void TForm1::OnlineHelp1Click() {
    openLink(UnitConst::userGuideUrl());
}

void TForm1::CheckForUpdate1Click() {
    openLink(UnitConst::productPageUrl());
}

void TForm1::openLink(const QString& url) {
    if (!framesmith::OpenLink(url))
        dialogs_.ShowUnopenedLink(this, url);
}

void TForm1::SaveAsSpriteSheet1Click() {
    stopPlayback();
    const QString folder = framesmith::ui::sheetFolderToSave(
        this, dialogs_, shown_.frameCount() > 0 ? shown_.path() : QString(), LastSheetFolder);
    if (folder.isEmpty())
        return;
    startSave(framesmith::ui::SaveJob::spriteSheet(shown_.path(), folder, this),
              QString::fromLatin1(sheetSavedText).arg(QDir::toNativeSeparators(folder)));
}

void TForm1::KeyboardShortcuts1Click() {
    if (shortcutsWindow_.isNull())
        shortcutsWindow_ = new framesmith::ui::ShortcutsWindow(keyboard.listed, this);
    shortcutsWindow_->show();
    shortcutsWindow_->raise();
    shortcutsWindow_->activateWindow();
}

void TForm1::toggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void TForm1::leaveFullScreenOrStop() {
    stopPlayback();
    if (isFullScreen())
        toggleFullScreen();
}

void TForm1::About1Click() {
    if (aboutWindow_.isNull())
        return;
    aboutWindow_->show();
    aboutWindow_->raise();
    aboutWindow_->activateWindow();
}
