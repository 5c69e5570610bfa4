// window_browse MODE GIF [SPLITS OUTDIR]: the real main window, offscreen, opening GIF as the command line
// does, and one figure on stdout, for bench/window_browse.sh to take medians of:
//   first  ms from the program's start until the preview shows the file's first frame
//   last   ms from the first frame shown until End in the frame list has the last frame in the preview
//   idle   resident kB after the first load, then after SPLITS splits of GIF into OUTDIR, each once idle

#include "FramePreview.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdio>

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

// Waits for the preview to show the frame whose readout starts so; false after a minute.
bool waitForReadout(const TForm1& window, const QString& start) {
    return QTest::qWaitFor(
        [&] { return window.Panel2->readout().startsWith(start) && !window.Panel2->frame().isNull(); },
        60000);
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
    const bool idle = mode == QStringLiteral("idle");
    if ((mode != QStringLiteral("first") && mode != QStringLiteral("last") && !idle) ||
        arguments.size() != (idle ? 4 : 2)) {
        std::fprintf(stderr, "usage: window_browse first|last GIF | window_browse idle GIF SPLITS OUTDIR\n");
        return 2;
    }
    framesmith::testing::ScriptedDialogs dialogs;
    TForm1 window(dialogs);
    window.show();
    window.openFiles({arguments[1]});
    if (!waitForReadout(window, QStringLiteral("Frame 1 /")))
        return 1;
    if (mode == QStringLiteral("first")) {
        std::printf("%lld\n", sinceStart.elapsed());
        return 0;
    }
    if (mode == QStringLiteral("last")) {
        QElapsedTimer jump;
        jump.start();
        QTest::keyClick(window.ListBox1, Qt::Key_End);
        const QString last = QStringLiteral("Frame %1 /").arg(window.shownFile().frameCount());
        if (!waitForReadout(window, last))
            return 1;
        std::printf("%lld\n", jump.elapsed());
        return 0;
    }
    QTest::qWait(500);
    const long afterLoad = residentKilobytes();
    const int splits = arguments[2].toInt();
    for (int split = 0; split < splits; ++split) {
        dialogs.confirmAnswers << framesmith::ui::Answer::Yes;
        dialogs.directoryAnswers << arguments[3];
        window.Button5->click();
        QTest::qWait(200);
    }
    QTest::qWait(1000);
    std::printf("%ld %ld\n", afterLoad, residentKilobytes());
    return dialogs.unexpected.isEmpty() ? 0 : 1;
}
