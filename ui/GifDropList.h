#pragma once

#include <QStringList>
#include <QTableWidget>

#include <optional>

class QMimeData;

// A report-style list of animation files, one row a file, that also takes GIF, WebP and PNG files dropped
// from the file manager.
class GifDropList : public QTableWidget {
    Q_OBJECT

  public:
    // The report style's caption column stays empty; the path is what the user reads.
    enum Column { CaptionColumn = 0, PathColumn = 1 };

    explicit GifDropList(QWidget* parent = nullptr);

    // A row for each path, in native separators, after the rows there are; from then on the grid shows.
    void appendRows(const QStringList& paths);
    // The paths of the selected rows, in row order.
    QStringList selectedPaths() const;
    // The path of the lowest selected row, if any row is selected.
    std::optional<QString> firstSelectedPath() const;
    void removeSelectedRows();

    // The local GIF files of a drop; anything else in it is left out.
    static QStringList gifFilesIn(const QMimeData* data);

  signals:
    // Local GIF, WebP and PNG files of a drop, in the order the file manager gave them.
    void gifFilesDropped(const QStringList& paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
