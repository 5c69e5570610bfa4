#include "StartUp.h"

#include "Dialogs.h"
#include "Resources.h"
#include "Unit1.h"
#include "UnitAbout.h"
#include "UnitConst.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

namespace {

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/framesmith-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QStringList filesFromArguments(int argc, const char* const argv[]) {
    QStringList files;
    // Named as the file system names them, so any file name the desktop passes opens.
    for (int index = 1; index < argc; ++index)
        files << QFileInfo(QFile::decodeName(argv[index])).absoluteFilePath();
    return files;
}

ProgramWindows startUp(QApplication& application, framesmith::ui::Dialogs& dialogs, const QString& styleName,
                       const QStringList& files) {
    QApplication::setApplicationName(QString::fromLatin1(framesmith::UnitConst::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(framesmith::UnitConst::kVersion));
    // Wayland desktops match the window to its installed desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.framesmith.Framesmith"));
    framesmith::ui::initResources();
    QApplication::setWindowIcon(applicationIcon());

    const framesmith::ui::StyleOutcome style = framesmith::ui::applyVisualStyle(application, styleName);
    if (!style.applied)
        dialogs.ShowError(nullptr, style.reason);

    ProgramWindows windows;
    // The first window made is the one on the task bar; its close ends the message loop.
    windows.Form1 = std::make_unique<TForm1>(dialogs);
    // A child of Form1: no task-bar entry of its own, and it goes when Form1 goes, even while it is open.
    windows.frmAbout = new TfrmAbout(windows.Form1.get());
    windows.Form1->setAboutWindow(windows.frmAbout);
    windows.Form1->show();
    windows.Form1->openFiles(files);
    return windows;
}
