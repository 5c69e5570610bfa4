/*
 * Checks how a style text is parsed and how a named style is applied to the running program. The
 * parsing cases work on literal strings alone, while the applying cases go through qApp, whose
 * palette and style sheet the whole process shares. Qt Test runs the slots in declaration order,
 * so the unknown-name case starts from what the applying case left and compares with values it
 * read itself.
 */
#include "Resources.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using framesmith::ui::applyVisualStyle;
using framesmith::ui::parseVisualStyle;

class TestVisualStyle : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this once before the first test, so the resources are initialised when a style
    // is applied by name.
    void initTestCase() { framesmith::ui::initResources(); }

    void parsesPaletteAndSheet();
    void refusesMalformedStyles_data();
    void refusesMalformedStyles();
    void appliesAuricFromResources();
    void unknownStyleLeavesTheLookAlone();
};

void TestVisualStyle::parsesPaletteAndSheet() {
    // The second entry is indented and names a group, the first does neither, so both spellings
    // are covered.
    const auto parsed = parseVisualStyle("@palette Window #102030\n"
                                         "  @palette Disabled:Text #405060\n"
                                         "QPushButton { color: red; }\n");
    QVERIFY2(parsed.style.has_value(), qPrintable(parsed.reason));
    // An entry without a group has to reach Active and Inactive alike.
    QCOMPARE(parsed.style->palette.color(QPalette::Active, QPalette::Window), QColor("#102030"));
    QCOMPARE(parsed.style->palette.color(QPalette::Inactive, QPalette::Window), QColor("#102030"));
    QCOMPARE(parsed.style->palette.color(QPalette::Disabled, QPalette::Text), QColor("#405060"));
    // A colour given for Disabled must not leak into the other groups.
    QVERIFY(parsed.style->palette.color(QPalette::Active, QPalette::Text) != QColor("#405060"));
    QVERIFY(parsed.style->styleSheet.contains("QPushButton { color: red; }"));
    QVERIFY(!parsed.style->styleSheet.contains("@palette"));
}

void TestVisualStyle::refusesMalformedStyles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "  \n"
                           << "the style is empty";
    // The bad entry follows an ordinary sheet line, so the expected 2 shows that lines are counted
    // from 1 over the whole text.
    QTest::newRow("unknown role") << "QLabel {}\n@palette Windoww #000000"
                                  << "line 2: unknown colour role";
    QTest::newRow("unknown group") << "@palette Sleepy:Text #000000"
                                   << "line 1: unknown colour group";
    QTest::newRow("not a colour") << "@palette Text #12345g"
                                  << "line 1: not a colour";
    QTest::newRow("no colour") << "@palette Text"
                               << "line 1: expected a colour role and a colour";
}

void TestVisualStyle::refusesMalformedStyles() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const auto parsed = parseVisualStyle(text);
    QVERIFY(!parsed.style.has_value());
    // Only the beginning is compared, so a reason may go on with details after the expected words.
    QVERIFY2(parsed.reason.startsWith(reason), qPrintable(parsed.reason));
}

void TestVisualStyle::appliesAuricFromResources() {
    auto& application = *qApp;
    const auto outcome = applyVisualStyle(application, "AURIC");
    QVERIFY2(outcome.applied, qPrintable(outcome.reason));
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Window), QColor("#25221c"));
    QCOMPARE(palette.color(QPalette::Highlight), QColor("#d4a437"));
    // Readable: light text on the dark window, and dark text on the gold selection.
    QVERIFY(palette.color(QPalette::WindowText).lightness() - palette.color(QPalette::Window).lightness() >
            150);
    // lightness() is the mean of the largest and smallest channel: #d4a437 gives about 133 from
    // 212 and 55, so the selected text must stay below about 43.
    QVERIFY(palette.color(QPalette::Highlight).lightness() -
                palette.color(QPalette::HighlightedText).lightness() >
            90);
    QVERIFY(application.styleSheet().contains(":focus"));

    // A real widget takes the look.
    QPushButton button("Open");
    // A widget that was never shown has not been polished; this makes it take the style without
    // opening a window.
    button.ensurePolished();
    QCOMPARE(button.palette().color(QPalette::ButtonText), QColor("#f3ead6"));
    application.setStyleSheet({});
}

void TestVisualStyle::unknownStyleLeavesTheLookAlone() {
    auto& application = *qApp;
    const QString sheetBefore = application.styleSheet();
    const QColor windowBefore = QApplication::palette().color(QPalette::Window);
    const auto outcome = applyVisualStyle(application, "NOSUCHSTYLE");
    QVERIFY(!outcome.applied);
    QVERIFY2(outcome.reason.contains("NOSUCHSTYLE"), qPrintable(outcome.reason));
    QCOMPARE(application.styleSheet(), sheetBefore);
    QCOMPARE(QApplication::palette().color(QPalette::Window), windowBefore);
}

// The generated main() creates a QApplication, which qApp and the button need.
QTEST_MAIN(TestVisualStyle)
#include "tst_visualstyle.moc"
