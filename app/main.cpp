#include "QtDialogs.h"
#include "Resources.h"
#include "Unit1.h"
#include "UnitAbout.h"
#include "UnitConst.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QIcon>

namespace {

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/framesmith-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    // The program reads no command line: Qt gets the program's name only, so no option can change it.
    static_cast<void>(argc);
    int programNameOnly = 1;
    QApplication application(programNameOnly, argv);
    QApplication::setApplicationName(QString::fromLatin1(framesmith::UnitConst::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(framesmith::UnitConst::kVersion));
    framesmith::ui::initResources();
    QApplication::setWindowIcon(applicationIcon());

    framesmith::ui::QtDialogs dialogs;
    const framesmith::ui::StyleOutcome style = framesmith::ui::applyVisualStyle(application, QStringLiteral("AURIC"));
    if (!style.applied)
        dialogs.ShowError(nullptr, style.reason);

    // The first window made is the one on the task bar; its close ends the message loop.
    TForm1 Form1(dialogs);
    // A child of Form1: it has no task-bar entry of its own and goes when Form1 goes, even while it is open.
    auto* frmAbout = new TfrmAbout(&Form1);
    Form1.setAboutWindow(frmAbout);
    Form1.show();
    return QApplication::exec();
}
