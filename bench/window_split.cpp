// window_split GIF... OUTDIR: splits the GIFs through the real main window, on the offscreen platform, with
// the dialogs answered by script, so that bench/run.sh can time the window's split against framesmith-split.

#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace {

// The offscreen platform's notes on what it cannot do would fill the benchmark's output; real trouble still
// shows.
void keepSeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(keepSeriousMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: window_split GIF... OUTDIR\n");
        return 2;
    }
    framesmith::testing::ScriptedDialogs dialogs;
    dialogs.directoryAnswers << arguments.takeLast();
    dialogs.openAnswers << arguments;
    dialogs.confirmAnswers << framesmith::ui::Answer::Yes;
    TForm1 window(dialogs);
    window.show();
    // The user's way: open the files, select them all, then split.
    window.Open->click();
    window.Button7->click();
    window.Button5->click();
    // The split runs beside the window, which answers its events until the run is over.
    while (window.jobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QString ending = dialogs.messages.join(QLatin1Char('\n'));
    if (ending != QLatin1String("Split Successfully") || !dialogs.unexpected.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(ending + dialogs.unexpected.join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}
