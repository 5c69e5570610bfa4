#include "QtDialogs.h"
#include "StartUp.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The program reads no command line: Qt gets the program's name only, so no option can change it.
    static_cast<void>(argc);
    int programNameOnly = 1;
    QApplication application(programNameOnly, argv);
    framesmith::ui::QtDialogs dialogs;
    const ProgramWindows windows = startUp(application, dialogs);
    return QApplication::exec();
}
