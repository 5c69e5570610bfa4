#include "QtDialogs.h"
#include "StartUp.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The arguments are files to open ("Open With" passes them): Qt gets the program's name only, so that a
    // file named like one of its options is still a file.
    const QStringList files = filesFromArguments(argc, argv);
    int programNameOnly = 1;
    QApplication application(programNameOnly, argv);
    framesmith::ui::QtDialogs dialogs;
    const ProgramWindows windows = startUp(application, dialogs, QStringLiteral("AURIC"), files);
    return QApplication::exec();
}
