// Takes the README's pictures of the main window: the real TForm1 in the Auric look, a corpus animation
// opened through scripted dialogs, a frame chosen (the fifth unless told), the splitters dragged to give the
// preview more room, and the preview zoomed in as many steps as told. Run on a display, e.g.
//   cmake --build build --target take_screenshot
//   xvfb-run -a build/tests/ui/take_screenshot ../shared/corpus/real/moon_impact.gif docs/screenshot.png
//   xvfb-run -a build/tests/ui/take_screenshot ../shared/corpus/real/animated-red-blue.gif docs/zoomed.png 2
//   4
// With "-" for the GIF it takes the window as it first opens: no file, the designer's layout untouched.
//   xvfb-run -a build/tests/ui/take_screenshot - opening.png
#include "FramePreview.h"
#include "GifDropList.h"
#include "Resources.h"
#include "ScriptedDialogs.h"
#include "SplitterGrip.h"
#include "Unit1.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: take_screenshot GIF PNG [FRAME-NUMBER [ZOOM-STEPS]]\n");
        return 2;
    }
    const int frameNumber = argc > 3 ? std::atoi(argv[3]) : 5;
    const int zoomSteps = argc > 4 ? std::atoi(argv[4]) : 0;
    framesmith::ui::initResources();
    const auto style = framesmith::ui::applyVisualStyle(application, QStringLiteral("AURIC"));
    if (!style.applied) {
        std::fprintf(stderr, "%s\n", qPrintable(style.reason));
        return 1;
    }
    framesmith::testing::ScriptedDialogs dialogs;
    dialogs.openAnswers << QStringList{QString::fromLocal8Bit(argv[1])};
    TForm1 Form1(dialogs);
    Form1.show();
    if (!QTest::qWaitForWindowExposed(&Form1))
        return 1;
    if (QByteArray(argv[1]) == "-") {
        QTest::qWait(200);
        return Form1.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QTest::mouseClick(Form1.Open, Qt::LeftButton);
    const QModelIndex row = Form1.ListView1->model()->index(0, 1);
    QTest::mouseClick(Form1.ListView1->viewport(), Qt::LeftButton, {},
                      Form1.ListView1->visualRect(row).center());
    if (frameNumber >= 1 && Form1.ListBox1->count() >= frameNumber) {
        const QModelIndex chosen = Form1.ListBox1->model()->index(frameNumber - 1, 0);
        QTest::mouseClick(Form1.ListBox1->viewport(), Qt::LeftButton, {},
                          Form1.ListBox1->visualRect(chosen).center());
    }
    for (framesmith::ui::SplitterGrip* grip : Form1.findChildren<framesmith::ui::SplitterGrip*>())
        grip->moveEdge(grip->width() > grip->height() ? -50 : 20);
    for (int step = 0; step < zoomSteps; ++step)
        Form1.Panel2->zoomIn();
    QTest::qWait(200);
    return Form1.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
