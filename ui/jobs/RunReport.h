#pragma once

#include "ImagingError.h"
#include "SplitFailure.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace framesmith::ui {

// Something a split or save could not do, with the path the user knows it by (native separators) and the
// reason as the user reads it.
struct WriteFailure {
    WriteFailure(QString path, const imaging::Status& status);
    // A damaged file, split only up to where it broke off.
    WriteFailure(QString path, const imaging::Damage& damage, std::uint32_t framesWritten);
    // What the engine's split reports, with its path as the window shows paths.
    explicit WriteFailure(const imaging::SplitFailure& failure);

    QString path;
    QString reason;
};

// Collects the outcome of each file of a split or each frame of a save, so that the message ending the run
// tells the truth: the command's own text when everything was written, otherwise how many failed and why.
class RunReport {
  public:
    // How the counted things are named: RunReport("file", "files", "split") ends with
    // "1 of 3 files could not be split:".
    RunReport(QString singular, QString plural, QString verb);

    // One file or frame done: nothing when it was written.
    void record(const std::optional<WriteFailure>& failure);

    bool anyFailed() const;
    // successText when nothing failed; otherwise the count and the first few paths with their reasons.
    QString endMessage(const QString& successText) const;
    // closingText alone when nothing failed, followed by what failed before the run was stopped otherwise.
    QString stoppedMessage(const QString& closingText) const;

  private:
    QString failureSummary() const;

    QString singular_;
    QString plural_;
    QString verb_;
    int recorded_ = 0;
    int failed_ = 0;
    QStringList firstFailures_;
};

} // namespace framesmith::ui
