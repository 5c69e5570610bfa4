// Takes the README's picture of the main window: the real TForm1 in the Auric look, a corpus animation opened
// through scripted dialogs, its fifth frame chosen. Run on a display, e.g.
//   cmake --build build --target take_screenshot
//   xvfb-run -a build/tests/ui/take_screenshot ../shared/corpus/real/moon_impact.gif docs/screenshot.png
#include "GifDropList.h"
#include "Resources.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: take_screenshot GIF PNG\n");
        return 2;
    }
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
    QTest::mouseClick(Form1.Open, Qt::LeftButton);
    const QModelIndex row = Form1.ListView1->model()->index(0, 1);
    QTest::mouseClick(Form1.ListView1->viewport(), Qt::LeftButton, {},
                      Form1.ListView1->visualRect(row).center());
    if (Form1.ListBox1->count() > 4) {
        const QModelIndex fifth = Form1.ListBox1->model()->index(4, 0);
        QTest::mouseClick(Form1.ListBox1->viewport(), Qt::LeftButton, {},
                          Form1.ListBox1->visualRect(fifth).center());
    }
    QTest::qWait(200);
    return Form1.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
