#pragma once

#include "PipelineJob.h"
#include "RunReport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QProgressBar;
class GifDropList;

namespace framesmith::ui {

// The window's split of the files chosen in its list: the engine's split on a thread of its own, one file at
// a time, the frames written from the last to the first, while this shows where it is in the two status
// lines, the progress bar and the list's status column, and the window stays the user's to browse.
class WindowSplit : public QObject {
    Q_OBJECT

  public:
    // Where the run shows itself.
    struct Shown {
        QLabel* fileLine = nullptr;
        QLabel* frameLine = nullptr;
        QProgressBar* progress = nullptr;
        GifDropList* list = nullptr;
    };

    // Splits the files at paths into outputFolder/Split-NAME; canEncode false (no PNG encoder) fails each
    // file unread.
    WindowSplit(Shown shown, const QStringList& paths, const QString& outputFolder, bool canEncode,
                QObject* parent = nullptr);

    void start();
    // The run ends after the step each worker is in: the file being split gets none of its frames.
    void cancel();
    // Once finished: the outcome of every file the run reached.
    const RunReport& report() const { return report_; }
    // The file split last, which the window shows once the run is over.
    const std::optional<QString>& lastSplit() const { return lastSplit_; }

  signals:
    void finished();

  private:
    void showFileOpened(int file, quint32 framesToWrite);
    void showEncoding(quint32 encoded, quint32 framesToWrite);
    void showWriting(quint32 written, quint32 framesToWrite);
    void showFileDone(int file);
    QString shownPath(int file) const;
    void showFrameLine(const QString& line);
    void end();

    Shown shown_;
    QStringList paths_;
    QString outputFolder_;
    bool canEncode_;
    std::unique_ptr<PipelineJob> job_;
    RunReport report_;
    int filesStarted_ = 0;
    std::optional<QString> lastSplit_;
};

} // namespace framesmith::ui
