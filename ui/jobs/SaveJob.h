#pragma once

#include "PipelineJob.h"
#include "RunReport.h"

#include <QObject>
#include <QString>

#include <memory>

namespace framesmith::ui {

// "Save All Frames" and "Save as Sprite Sheet...": the engine's split of the file shown, straight into the
// folder the user chose, on a thread of its own while the window goes on.
class SaveJob : public QObject {
    Q_OBJECT

  public:
    // Every frame as 1.png, 2.png, ...
    static SaveJob* allFrames(const QString& source, const QString& folder, QObject* parent);
    // One atlas and its description (sheet.png and sheet.json, or pages), as framesmith-split --sheet lays
    // them out.
    static SaveJob* spriteSheet(const QString& source, const QString& folder, QObject* parent);

    void start();
    // Once finished: what was saved, and what could not be.
    const RunReport& report() const { return report_; }

  signals:
    void finished();

  private:
    SaveJob(const imaging::SplitSettings& settings, const QString& source, RunReport report, QObject* parent);
    void record(int file);

    RunReport report_;
    std::unique_ptr<PipelineJob> job_;
};

} // namespace framesmith::ui
