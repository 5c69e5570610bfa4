/*
 * Feeds rows of descriptions and patterns, separated by pipes, to qtNameFilters() and compares the
 * whole returned string with the filter text that Qt's file dialogs take.
 */
#include "QtDialogs.h"

#include <QTest>

class TestQtDialogs : public QObject {
    Q_OBJECT

  private slots:
    void nameFiltersFromPipePairs_data();
    void nameFiltersFromPipePairs();
};

void TestQtDialogs::nameFiltersFromPipePairs_data() {
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("filters");
    QTest::newRow("open dialog") << "GIF File|*.gif"
                                 << "GIF File (*.gif)";
    QTest::newRow("save dialog") << "PNG|*.png"
                                 << "PNG (*.png)";
    QTest::newRow("two filters") << "GIF File|*.gif|All|*.*"
                                 << "GIF File (*.gif);;All (*.*)";
    // A semicolon between patterns becomes a space, since the double semicolon already separates
    // whole filters.
    QTest::newRow("several patterns") << "Images|*.gif;*.png"
                                      << "Images (*.gif *.png)";
    // With no pattern after it, the description is dropped: the result is empty, not "GIF File
    // ()".
    QTest::newRow("description without patterns") << "GIF File"
                                                  << "";
}

void TestQtDialogs::nameFiltersFromPipePairs() {
    QFETCH(QString, pairs);
    QFETCH(QString, filters);
    QCOMPARE(framesmith::ui::qtNameFilters(pairs), filters);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
