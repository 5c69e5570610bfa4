#include "GifDropList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

GifDropList::GifDropList(QWidget* parent) : QTableWidget(parent) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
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
