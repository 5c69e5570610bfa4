/*
 * Shows modal Qt message boxes and file dialogs and turns their results into the plain values of
 * the Dialogs interface. The message boxes are built by makeBox, which widens them for their
 * title, and then block in exec() until the user answers. OpenFiles and SaveFile set up a
 * QFileDialog themselves and translate the caller's filter through qtNameFilters, while the folder
 * choice is left to Qt's static function. No state is kept between calls, and a cancelled file
 * dialog comes back as an empty string or list.
 */
#include "QtDialogs.h"

#include "WindowTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <memory>

namespace framesmith::ui {

namespace {

// What a title bar needs besides its title: the icon, the close button and the margins.
constexpr int titleBarAllowance = 140;

// A box sized to its text alone would be narrower than its title, which the window manager then cuts to
// "Fr...h": a spacer across the box's grid keeps the title whole.
void makeRoomForTitle(QMessageBox& box) {
    // QMessageBox keeps its parts in a grid, but that is Qt's inner layout: should the cast fail,
    // the box just keeps its natural width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    // The title is measured in the box's own font, an estimate of what the title bar uses. A title
    // 60 pixels wide asks for 200.
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + titleBarAllowance;
    // The spacer takes a new row below the others and spans all columns, so it widens the box as a
    // whole; its height is 0. The grid owns it from here on.
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                  0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QWidget* owner) {
    // The title goes in with the constructor because makeRoomForTitle measures it on the next
    // line.
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, owner);
    makeRoomForTitle(*box);
    return box;
}

QString programName() {
    return QApplication::applicationDisplayName();
}

} // namespace

void QtDialogs::ShowMessage(QWidget* owner, const QString& text) {
    // The temporary box lives until the end of this statement, so it is there for the whole of
    // exec() and gone right after.
    makeBox(QMessageBox::NoIcon, programName(), text, QMessageBox::Ok, owner)->exec();
}

void QtDialogs::ShowError(QWidget* owner, const QString& text) {
    makeBox(QMessageBox::Critical, programName(), text, QMessageBox::Ok, owner)->exec();
}

Answer QtDialogs::MessageDlg(QWidget* owner, const QString& text) {
    const auto box = makeBox(QMessageBox::Question, QStringLiteral("Confirm"), text,
                             QMessageBox::Yes | QMessageBox::No, owner);
    // Return answers Yes. Escape and the close button give No, the only button here with a
    // rejecting role.
    box->setDefaultButton(QMessageBox::Yes);
    return box->exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString QtDialogs::SelectDirectory(QWidget* owner, const QString& caption, const QString& startFolder) {
    // Without ReadOnly the dialog offers "new folder": splits and saves usually go into a folder of their
    // own.
    return QFileDialog::getExistingDirectory(owner, caption, startFolder, QFileDialog::ShowDirsOnly);
}

// The text is shown as plain text so that characters such as < or & in the address appear as they
// are, not as markup.
void QtDialogs::ShowUnopenedLink(QWidget* owner, const QString& url) {
    const auto box =
        makeBox(QMessageBox::Warning, programName(),
                QString::fromLatin1(WindowTexts::linkNotOpenedText).arg(url), QMessageBox::Ok, owner);
    // The address is there to be taken into a browser by hand.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* copy =
        box->addButton(QString::fromLatin1(WindowTexts::copyAddressText), QMessageBox::ActionRole);
    // The address is captured by value. A click also closes the box, as any added button of a
    // QMessageBox does.
    QObject::connect(copy, &QPushButton::clicked, box.get(),
                     [url] { QGuiApplication::clipboard()->setText(url); });
    box->exec();
}

QStringList QtDialogs::OpenFiles(QWidget* owner, const OpenFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes accept only files that exist; they differ in how many may be picked.
    dialog.setFileMode(request.allowMultipleFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtNameFilters(request.filter));
    if (!request.startFolder.isEmpty())
        dialog.setDirectory(request.startFolder);
    // The result of exec() decides, since a dialog that was cancelled may still have files
    // selected.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtDialogs::SaveFile(QWidget* owner, const SaveFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A save may name a file that does not exist yet, which the ExistingFile modes would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qtNameFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.suggestedPath.isEmpty())
        dialog.selectFile(request.suggestedPath);
    // constFirst() below needs a list with at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// "Images|*.png;*.gif|All|*.*" splits into four parts and gives "Images (*.png *.gif);;All (*.*)".
// An empty filter splits into one empty part and gives an empty string.
QString qtNameFilters(const QString& pipeSeparatedFilter) {
    const QStringList parts = pipeSeparatedFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs; a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Both parts go into one arg() call, so a "%2" inside a description is not taken for a
        // marker.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace framesmith::ui
