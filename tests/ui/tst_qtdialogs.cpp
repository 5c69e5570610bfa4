/*
 * Drives the real Qt dialogs without a user and checks their filters, titles, width, link text and
 * overwrite prompt. Since a modal call blocks until its dialog closes, each test queues a
 * zero-length timer first; the dialog's own event loop fires it, and the callback records what it
 * needs and closes the dialog. The test then compares the recorded values after the call returns.
 * The filter conversion is tested directly, with no dialog.
 */
#include "QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs inspect on the box the dialogs open next, once it is up, then lets inspect close it.
void whenBoxShows(const std::function<void(QMessageBox&)>& inspect) {
    // Must be called before the dialog is opened, because the timer can only fire once the modal
    // event loop runs. The lambda holds its own copy of inspect, but whatever inspect captures by
    // reference has to outlive the dialog call.
    QTimer::singleShot(0, [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        inspect(*box);
        // A button clicked by inspect may already have closed the box, so it is rejected only
        // while still visible.
        if (box->isVisible())
            box->reject();
    });
}

// Matches the whole caption exactly, including case and any mnemonic ampersand; gives null when no
// button has it.
QAbstractButton* buttonCaptioned(const QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

  private slots:
    void nameFiltersFromPipePairs_data();
    void nameFiltersFromPipePairs();
    void boxesHaveRoomForTheirTitle_data();
    void boxesHaveRoomForTheirTitle();
    void unopenedLinkCanBeSelectedAndCopied();
    void saveDialogAsksBeforeReplacing();
};

void TestQtDialogs::nameFiltersFromPipePairs_data() {
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("filters");
    QTest::newRow("open dialog") << "GIF File|*.gif"
                                 << "GIF File (*.gif)";
    QTest::newRow("save dialog") << "PNG|*.png"
                                 << "PNG (*.png)";
    // Fields alternate between description and patterns: four fields make two filters, joined by a
    // double semicolon as Qt expects. Within one filter, the semicolon between patterns becomes a
    // space.
    QTest::newRow("two filters") << "GIF File|*.gif|All|*.*"
                                 << "GIF File (*.gif);;All (*.*)";
    QTest::newRow("several patterns") << "Images|*.gif;*.png"
                                      << "Images (*.gif *.png)";
    QTest::newRow("description without patterns") << "GIF File"
                                                  << "";
}

void TestQtDialogs::nameFiltersFromPipePairs() {
    QFETCH(QString, pairs);
    QFETCH(QString, filters);
    QCOMPARE(framesmith::ui::qtNameFilters(pairs), filters);
}

void TestQtDialogs::boxesHaveRoomForTheirTitle_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("message") << "message";
    QTest::newRow("error") << "error";
    QTest::newRow("confirmation") << "confirmation";
}

// A box as narrow as a short text had its title cut to "Fr...h" by the window manager.
void TestQtDialogs::boxesHaveRoomForTheirTitle() {
    QFETCH(QString, kind);
    // Sets a known title for the message and error boxes; the confirmation has its own. The
    // setting is application-wide and stays in force for later tests.
    QApplication::setApplicationDisplayName(QStringLiteral("Framesmith"));
    framesmith::ui::QtDialogs dialogs;
    QString title;
    int width = 0;
    // Title and width are read while the box is up, after layout has given it its real size.
    whenBoxShows([&](QMessageBox& box) {
        title = box.windowTitle();
        width = box.width();
    });
    // The texts are kept very short so that they cannot widen the box themselves.
    if (kind == "message")
        dialogs.ShowMessage(nullptr, QStringLiteral("OK"));
    else if (kind == "error")
        dialogs.ShowError(nullptr, QStringLiteral("OK"));
    else
        static_cast<void>(dialogs.MessageDlg(nullptr, QStringLiteral("Go?")));
    QCOMPARE(title, kind == "confirmation" ? QStringLiteral("Confirm") : QStringLiteral("Framesmith"));
    // The title's own width, and the title bar's icon and buttons beside it.
    QVERIFY2(width >= QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100,
             qPrintable(QString::number(width)));
}

void TestQtDialogs::unopenedLinkCanBeSelectedAndCopied() {
    const QString url = QStringLiteral("https://framesmith.app/user-guide/framesmith.html");
    framesmith::ui::QtDialogs dialogs;
    // Emptied first, so that text left from earlier cannot satisfy the final comparison.
    QGuiApplication::clipboard()->clear();
    QString text;
    Qt::TextInteractionFlags interaction;
    whenBoxShows([&](QMessageBox& box) {
        text = box.text();
        interaction = box.textInteractionFlags();
        QAbstractButton* copy = buttonCaptioned(box, QStringLiteral("Copy address"));
        QVERIFY(copy != nullptr);
        copy->click();
    });
    dialogs.ShowUnopenedLink(nullptr, url);
    QVERIFY2(text.contains(url), qPrintable(text));
    QVERIFY(interaction.testFlag(Qt::TextSelectableByMouse));
    QCOMPARE(QGuiApplication::clipboard()->text(), url);
}

// The one-frame Save As relies on the desktop's dialog to ask before it replaces a file.
void TestQtDialogs::saveDialogAsksBeforeReplacing() {
    framesmith::ui::QtDialogs dialogs;
    bool asks = false;
    // A separate timer is needed here because whenBoxShows accepts only message boxes, and this
    // dialog is a QFileDialog.
    QTimer::singleShot(0, [&asks] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // The option is a negative one: the dialog asks before replacing when it is in save mode
        // and the option is unset.
        asks = dialog->acceptMode() == QFileDialog::AcceptSave &&
               !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    QCOMPARE(dialogs.SaveFile(nullptr, {QStringLiteral("PNG|*.png"), QStringLiteral("png"), QString()}),
             QString());
    QVERIFY(asks);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
