#pragma once

#include <QStringList>
#include <QTableWidget>

class QMimeData;

// A report-style list that also takes GIF, WebP and PNG files dropped from the file manager.
class GifDropList : public QTableWidget {
    Q_OBJECT

  public:
    explicit GifDropList(QWidget* parent = nullptr);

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
