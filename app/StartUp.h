#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QApplication;
class TForm1;
class TfrmAbout;

namespace framesmith::ui {
class Dialogs;
}

// The two windows of a program run. frmAbout is a child of Form1 and goes with it.
struct ProgramWindows {
    std::unique_ptr<TForm1> Form1; // the main window, on the task bar
    TfrmAbout* frmAbout = nullptr; // the About window, hidden until asked for
};

// What the program prints on the terminal instead of opening its window: the usage for --help, the version
// for --version, when that is the only argument. A file named so is opened as ./--help.
std::optional<QString> terminalAnswer(int argc, const char* const argv[]);

// The files named on the command line (every argument after the program's name), as absolute paths; a folder
// stands for the animations directly inside it.
QStringList filesFromArguments(int argc, const char* const argv[]);

// Start-up in the designer's order: the look, the main window (its FormCreate runs now), the hidden About
// window, then the main window is shown, with files added as rows and the first loaded. A look that cannot be
// applied is reported through dialogs and the program goes on with Qt's default one. The message loop is the
// caller's.
ProgramWindows startUp(QApplication& application, framesmith::ui::Dialogs& dialogs,
                       const QString& styleName = QStringLiteral("AURIC"), const QStringList& files = {});
