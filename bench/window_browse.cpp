// window_browse MODE FILE [...]: the real main window, offscreen, opening FILE as the command line does, and
// figures on stdout for bench/window_browse.sh:
//   first  ms from the program's start until the preview shows the file's first frame
//   last   ms from the first frame shown until End in the frame list has the last frame in the preview
//   idle   FILE SPLITS OUTDIR: resident kB after the first load, then after SPLITS splits of FILE into
//          OUTDIR, each once idle
//   play   FILE OTHER1 OTHER2 OTHER3 TINY: resident kB after FILE's load, after 10 s of its playback, after
//          FILE and the three others played in turn, and 30 s after TINY is shown
//   stall  FILE: the longest ms the window's event loop did not answer while FILE opened, until its first
//          frame was shown and every frame was known
//   jobs   FILE OUTDIR: the longest ms it did not answer while FILE was split into OUTDIR, then while "Save
//          All Frames" wrote it into OUTDIR/all

#include "FramePreview.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void keepSeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// The longest the window's event loop went without answering, from action until done() holds; -1 when it
// did not within a minute: a timer asks to be called every millisecond, and each gap between its calls is a
// time the window did not answer. The other modes' actions (a split, Save All) fit here as they are.
qint64 longestStall(const std::function<void()>& action, const std::function<bool()>& done) {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start();
    sinceTick.start();
    QTimer::singleShot(0, action);
    if (!QTest::qWaitFor(done, 60000))
        return -1;
    longest = std::max(longest, sinceTick.elapsed());
    return longest;
}

// Plays the file shown for the time given, then stops it.
void playFor(TForm1& window, int milliseconds) {
    window.togglePlayback();
    QTest::qWait(milliseconds);
    if (window.playing())
        window.togglePlayback();
}

// Waits for the preview to show the frame whose readout starts so; false after a minute.
bool waitForReadout(const TForm1& window, const QString& start) {
    return QTest::qWaitFor(
        [&] { return window.Panel2->readout().startsWith(start) && !window.Panel2->frame().isNull(); },
        60000);
}

// Each mode after the window has shown the file's first frame; the exit code tells whether it went through.
int firstFrame(const QElapsedTimer& sinceStart) {
    std::printf("%lld\n", sinceStart.elapsed());
    return 0;
}

int jumpToLast(TForm1& window) {
    QElapsedTimer jump;
    jump.start();
    QTest::keyClick(window.ListBox1, Qt::Key_End);
    const QString last = QStringLiteral("Frame %1 /").arg(window.shownFile().frameCount());
    if (!waitForReadout(window, last))
        return 1;
    std::printf("%lld\n", jump.elapsed());
    return 0;
}

int idleAfterSplits(TForm1& window, framesmith::testing::ScriptedDialogs& dialogs, int splits,
                    const QString& outputFolder) {
    QTest::qWait(500);
    const long afterLoad = residentKilobytes();
    for (int split = 0; split < splits; ++split) {
        dialogs.confirmAnswers << framesmith::ui::Answer::Yes;
        dialogs.directoryAnswers << outputFolder;
        window.Button5->click();
        // The split runs beside the window; the next one starts once it has ended.
        if (!QTest::qWaitFor([&] { return !window.Button8->isEnabled(); }, 60000))
            return 1;
        QTest::qWait(200);
    }
    QTest::qWait(1000);
    std::printf("%ld %ld\n", afterLoad, residentKilobytes());
    return dialogs.unexpected.isEmpty() ? 0 : 1;
}

// Shows the file at path, as a click on its row would, and waits for its first frame.
bool show(TForm1& window, const QString& path) {
    window.openFiles({path});
    return waitForReadout(window, QStringLiteral("Frame 1 /"));
}

int memoryWhilePlaying(TForm1& window, const QStringList& others, const QString& tiny) {
    QTest::qWait(500);
    const long afterLoad = residentKilobytes();
    playFor(window, 10000);
    const long afterPlay = residentKilobytes();
    for (const QString& other : others) {
        if (!show(window, other))
            return 1;
        playFor(window, 5000);
    }
    const long afterFour = residentKilobytes();
    if (!show(window, tiny))
        return 1;
    QTest::qWait(30000);
    std::printf("%ld %ld %ld %ld\n", afterLoad, afterPlay, afterFour, residentKilobytes());
    return 0;
}

int stallWhileOpening(TForm1& window, const QString& path) {
    const qint64 stall =
        longestStall([&] { window.openFiles({path}); },
                     [&] {
                         const framesmith::imaging::Image& image = window.shownFile().image();
                         return window.Panel2->readout().startsWith(QStringLiteral("Frame 1 /")) &&
                                (!image.checkPending() || image.checkDone());
                     });
    std::printf("%lld\n", stall);
    return stall < 0 ? 1 : 0;
}

// The longest ms the window did not answer from start (a click that starts a job) until that job ended.
qint64 stallDuringJob(TForm1& window, const std::function<void()>& start) {
    bool started = false;
    return longestStall(
        [&] {
            start();
            started = true;
        },
        [&] { return started && !window.jobRunning(); });
}

int stallsDuringJobs(TForm1& window, framesmith::testing::ScriptedDialogs& dialogs,
                     const QString& outputFolder) {
    QTest::qWait(500);
    dialogs.confirmAnswers << framesmith::ui::Answer::Yes;
    dialogs.directoryAnswers << outputFolder;
    window.Button7->click();
    const qint64 split = stallDuringJob(window, [&] { window.Button5->click(); });
    const QString all = outputFolder + QStringLiteral("/all");
    if (!QDir().mkpath(all))
        return 1;
    dialogs.directoryAnswers << all;
    const qint64 saveAll = stallDuringJob(window, [&] { window.Button3->click(); });
    std::printf("%lld %lld\n", split, saveAll);
    return split < 0 || saveAll < 0 || !dialogs.unexpected.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    qInstallMessageHandler(keepSeriousMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString mode = arguments.value(0);
    const QMap<QString, int> argumentCounts{{QStringLiteral("first"), 2}, {QStringLiteral("last"), 2},
                                            {QStringLiteral("idle"), 4},  {QStringLiteral("play"), 6},
                                            {QStringLiteral("stall"), 2}, {QStringLiteral("jobs"), 3}};
    if (argumentCounts.value(mode, -1) != arguments.size()) {
        std::fprintf(
            stderr,
            "usage: window_browse first|last|stall FILE | window_browse idle FILE SPLITS OUTDIR"
            " | window_browse play FILE OTHER1 OTHER2 OTHER3 TINY | window_browse jobs FILE OUTDIR\n");
        return 2;
    }
    framesmith::testing::ScriptedDialogs dialogs;
    TForm1 window(dialogs);
    window.show();
    if (mode == QStringLiteral("stall")) {
        QTest::qWait(200);
        return stallWhileOpening(window, arguments[1]);
    }
    if (!show(window, arguments[1]))
        return 1;
    if (mode == QStringLiteral("first"))
        return firstFrame(sinceStart);
    if (mode == QStringLiteral("last"))
        return jumpToLast(window);
    if (mode == QStringLiteral("jobs"))
        return stallsDuringJobs(window, dialogs, arguments[2]);
    if (mode == QStringLiteral("idle"))
        return idleAfterSplits(window, dialogs, arguments[2].toInt(), arguments[3]);
    return memoryWhilePlaying(window, arguments.mid(2, 3), arguments[5]);
}
