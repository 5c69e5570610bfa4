/*
 * Keeps a table of file paths, one row a file, and turns drops and key presses into signals. The
 * drag and drop handlers all judge the data with gifFilesIn and add no row themselves: a drop is
 * only announced, and rows appear when appendRows is called. The text in PathColumn is the record
 * of each file, so finding a row and reading back the selection both go through that cell.
 */
#include "GifDropList.h"

#include "WindowTexts.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <vector>

GifDropList::GifDropList(QWidget* parent) : QTableWidget(parent) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

namespace {

// The suffixes of the open dialog's first filter, the one of every animation: "gif", "webp", ...
const QStringList& animatedSuffixes() {
    // Parsed on the first call and then kept. The part between the filter's first and second bar
    // is cut at semicolons, so "*.gif;*.webp" gives "gif" and "webp".
    static const QStringList suffixes = [] {
        const QString everyAnimation =
            QString::fromLatin1(framesmith::WindowTexts::openFilter).section(u'|', 1, 1);
        QStringList found;
        for (const QString& pattern : everyAnimation.split(u';'))
            found << pattern.mid(2); // after "*."
        return found;
    }();
    return suffixes;
}

} // namespace

int GifDropList::appendRows(const QStringList& paths) {
    if (paths.isEmpty())
        return -1;
    setShowGrid(true);
    int firstRow = -1;
    for (const QString& path : paths) {
        // A file listed twice would be split twice into the same folder.
        const int listed = rowOf(path);
        // Set by the first path alone: the row it has already, or rowCount(), which is the row the
        // insert below is about to create.
        if (firstRow < 0)
            firstRow = listed >= 0 ? listed : rowCount();
        if (listed >= 0)
            continue;
        const int row = rowCount();
        insertRow(row);
        setItem(row, CaptionColumn, new QTableWidgetItem);
        auto* pathItem = new QTableWidgetItem(QDir::toNativeSeparators(path));
        // The whole path, which the column may show only with its middle left out.
        pathItem->setToolTip(pathItem->text());
        setItem(row, PathColumn, pathItem);
    }
    return firstRow;
}

int GifDropList::rowOf(const QString& path) const {
    // Both sides are cleaned before comparing, as appendRows stores paths uncleaned: "a/./b.gif"
    // finds a row listing "a/b.gif". Relative paths are not made absolute, and case counts.
    const QString listed = QDir::toNativeSeparators(QDir::cleanPath(path));
    for (int row = 0; row < rowCount(); ++row) {
        if (QDir::toNativeSeparators(
                QDir::cleanPath(QDir::fromNativeSeparators(item(row, PathColumn)->text()))) == listed)
            return row;
    }
    return -1;
}

void GifDropList::chooseRow(int row) {
    // Home and End in an empty list ask for rows 0 and -1; both end here.
    if (row < 0 || row >= rowCount())
        return;
    setCurrentCell(row, PathColumn, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item(row, PathColumn));
}

void GifDropList::setStatus(int row, const QString& status) {
    if (row < 0 || row >= rowCount())
        return;
    // The table owns its items, and setItem deletes the one it replaces, so an earlier status
    // needs no removal first.
    auto* statusItem = new QTableWidgetItem(status);
    statusItem->setToolTip(status);
    setItem(row, StatusColumn, statusItem);
    if (isColumnHidden(StatusColumn)) {
        showColumn(StatusColumn);
        horizontalHeader()->setSectionResizeMode(StatusColumn, QHeaderView::ResizeToContents);
    }
}

void GifDropList::clearStatus(int row) {
    // takeItem hands the item over to the caller, who must delete it; a row without a status gives
    // null, which delete ignores.
    if (row >= 0 && row < rowCount())
        delete takeItem(row, StatusColumn);
}

void GifDropList::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    // In a table they would move along the row; in a list of files they go to its first and last file.
    if (homeOrEnd && event->modifiers() == Qt::NoModifier)
        chooseRow(event->key() == Qt::Key_Home ? 0 : rowCount() - 1);
    else
        QTableWidget::keyPressEvent(event);
    // Return signals even though the row stays the same, so the user can ask for the current file
    // again; other keys signal only when the current row changed.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter || currentRow() != before) {
        event->accept();
        emit rowChosenByKeyboard();
    }
}

QStringList GifDropList::withFoldersOpened(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo entry(path);
        // Whatever is not a folder passes through unchecked, whatever its suffix and even if it
        // does not exist.
        if (!entry.isDir()) {
            files << path;
            continue;
        }
        QStringList patterns;
        for (const QString& suffix : animatedSuffixes())
            patterns << QStringLiteral("*.") + suffix;
        // Without QDir::CaseSensitive the patterns match in any case, so "A.GIF" is found too.
        // Subfolders are not entered, and a folder without matches adds nothing.
        const QFileInfoList inside = QDir(path).entryInfoList(
            patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& file : inside)
            files << file.absoluteFilePath();
    }
    return files;
}

QStringList GifDropList::selectedPaths() const {
    QStringList paths;
    for (int row = 0; row < rowCount(); ++row) {
        if (selectionModel()->isRowSelected(row))
            paths << item(row, PathColumn)->text();
    }
    return paths;
}

std::optional<QString> GifDropList::firstSelectedPath() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    // The selection model promises no order for its rows, so the smallest row number is searched
    // for.
    const int firstRow =
        std::min_element(selected.cbegin(), selected.cend(), [](const auto& a, const auto& b) {
            return a.row() < b.row();
        })->row();
    return item(firstRow, PathColumn)->text();
}

void GifDropList::removeSelectedRows() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    // Plain numbers are copied out first, because removing a row changes or invalidates the model
    // indexes.
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    // From the last to the first, so that the rows still to go keep their numbers.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        removeRow(row);
}

void GifDropList::dragEnterEvent(QDragEnterEvent* event) {
    if (gifFilesIn(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// The item view's own handler would ask the model whether the spot under the pointer can take the
// data; this one asks only gifFilesIn.
void GifDropList::dragMoveEvent(QDragMoveEvent* event) {
    // Rows are always appended, so where over the list the files hover does not matter.
    if (gifFilesIn(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void GifDropList::dropEvent(QDropEvent* event) {
    const QStringList paths = gifFilesIn(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit gifFilesDropped(paths);
}

QStringList GifDropList::gifFilesIn(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    // Anything else in the drop is left out.
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        const QFileInfo file(url.toLocalFile());
        // The suffix is what follows the last dot, so "walk.v2.GIF" counts as a GIF.
        if (url.isLocalFile() && animatedSuffixes().contains(file.suffix(), Qt::CaseInsensitive))
            paths << file.absoluteFilePath();
    }
    return paths;
}
