#include "LibraryMessages.h"
#include "QtDialogs.h"
#include "StartUp.h"
#include "Unit1.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (const std::optional<QString> answer = terminalAnswer(argc, argv)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The arguments are files to open ("Open With" passes them): Qt gets the program's name only, so that a
    // file named like one of its options is still a file.
    const QStringList files = filesFromArguments(argc, argv);
    // A file size limit then fails a save with "File too large" instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's and its image plugins' warnings name the file being decoded.
    framesmith::imaging::routeLibraryMessages({});
    int programNameOnly = 1;
    QApplication application(programNameOnly, argv);
    framesmith::ui::QtDialogs dialogs;
    const ProgramWindows windows = startUp(application, dialogs, QStringLiteral("AURIC"), files);
    return QApplication::exec();
}
