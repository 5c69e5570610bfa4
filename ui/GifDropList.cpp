#include "GifDropList.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <vector>

GifDropList::GifDropList(QWidget* parent) : QTableWidget(parent) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void GifDropList::appendRows(const QStringList& paths) {
    setShowGrid(true);
    for (const QString& path : paths) {
        const int row = rowCount();
        insertRow(row);
        setItem(row, CaptionColumn, new QTableWidgetItem);
        auto* pathItem = new QTableWidgetItem(QDir::toNativeSeparators(path));
        // The whole path, which the column may show only with its middle left out.
        pathItem->setToolTip(pathItem->text());
        setItem(row, PathColumn, pathItem);
    }
}

// Walks the rows from the top, so the paths come in list order and not in the order they were
// selected.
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
    // The selection model promises no order for its rows, so the topmost one is searched for.
    const int firstRow =
        std::min_element(selected.cbegin(), selected.cend(), [](const auto& a, const auto& b) {
            return a.row() < b.row();
        })->row();
    return item(firstRow, PathColumn)->text();
}

void GifDropList::removeSelectedRows() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    // Row numbers are copied out first, because the indexes go stale as rows are removed. With
    // rows 1 and 3 selected, removing 1 first would turn 3 into 2.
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
    // The base class is not called: it would try to put the data into cells itself.
    emit gifFilesDropped(paths);
}

QStringList GifDropList::gifFilesIn(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    // The same choice the open dialog's filters offer; anything else in the drop is left out.
    static const QStringList animatedSuffixes{QStringLiteral("gif"), QStringLiteral("webp"),
                                              QStringLiteral("png")};
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        const QFileInfo file(url.toLocalFile());
        if (url.isLocalFile() && animatedSuffixes.contains(file.suffix(), Qt::CaseInsensitive))
            paths << file.absoluteFilePath();
    }
    return paths;
}
