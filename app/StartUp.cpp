#include "StartUp.h"

#include "Dialogs.h"
#include "GifDropList.h"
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

std::optional<QString> terminalAnswer(int argc, const char* const argv[]) {
    if (argc != 2)
        return std::nullopt;
    const QByteArray option(argv[1]);
    const QString product = QString::fromLatin1(framesmith::UnitConst::kProductName);
    const QString version = QString::fromLatin1(framesmith::UnitConst::kVersion);
    if (option == "--version")
        return QStringLiteral("%1 %2\n").arg(product, version);
    if (option == "--help")
        return QStringLiteral(
            "Usage: framesmith [FILE or FOLDER]...\n"
            "Shows animations (GIF, WebP, PNG and AVIF) and videos (MP4, MOV, WebM and MKV)\n"
            "frame by frame and splits them into PNG frames. A folder adds the animations\n"
            "directly inside it.\n\n"
            "  --help     show this help and quit\n"
            "  --version  show the version and quit\n");
    return std::nullopt;
}

QStringList filesFromArguments(int argc, const char* const argv[]) {
    QStringList files;
    // Named as the file system names them, so any file name the desktop passes opens.
    for (int index = 1; index < argc; ++index)
        files << QFileInfo(QFile::decodeName(argv[index])).absoluteFilePath();
    // "framesmith ~/Pictures/loops" browses the animations in that folder.
    return GifDropList::withFoldersOpened(files);
}

ProgramWindows startUp(QApplication& application, framesmith::ui::Dialogs& dialogs, const QString& styleName,
                       const QStringList& files) {
    // The user's settings are kept under these names.
    QApplication::setOrganizationName(QString::fromLatin1(framesmith::UnitConst::kProductName));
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
    windows.frmAbout = new TfrmAbout(dialogs, windows.Form1.get());
    windows.Form1->setAboutWindow(windows.frmAbout);
    windows.Form1->rememberBetweenRuns();
    windows.Form1->show();
    windows.Form1->openFiles(files);
    return windows;
}
