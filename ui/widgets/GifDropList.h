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
    // The status column stays hidden until a split reports on a file.
    enum Column { CaptionColumn = 0, PathColumn = 1, StatusColumn = 2 };

    explicit GifDropList(QWidget* parent = nullptr);

    // A row for each path not listed yet, in native separators, after the rows there are; from then on the
    // grid shows. The row of the first path, new or listed before; -1 for no paths.
    int appendRows(const QStringList& paths);
    // The row listing path, or -1.
    int rowOf(const QString& path) const;
    // Makes row the current and only selected one, scrolled into view.
    void chooseRow(int row);
    // Shows what a split did with row's file: its frames written, or the error.
    void setStatus(int row, const QString& status);
    // Forgets what an earlier split said of row's file, before a new one reports on it.
    void clearStatus(int row);
    // The paths of the selected rows, in row order.
    QStringList selectedPaths() const;
    // The path of the lowest selected row, if any row is selected.
    std::optional<QString> firstSelectedPath() const;
    void removeSelectedRows();

    // The local GIF files of a drop; anything else in it is left out.
    static QStringList gifFilesIn(const QMimeData* data);
    // paths with each folder among them replaced by the animations directly inside it, by name.
    static QStringList withFoldersOpened(const QStringList& paths);

  signals:
    // Local GIF, WebP and PNG files of a drop, in the order the file manager gave them.
    void gifFilesDropped(const QStringList& paths);
    // The keyboard moved the current row or pressed Return on it: the file to show may have changed.
    void rowChosenByKeyboard();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
