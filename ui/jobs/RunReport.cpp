/*
 * Counts the items of a run and its failures and words the message shown at the end. Each kind of
 * failure is first brought down to a path and a reason by a WriteFailure constructor; record()
 * then counts it and keeps the first few as text, and failureSummary() puts the lines together.
 */
#include "RunReport.h"

#include "FilePaths.h"
#include "PrintableText.h"
#include "SplitLayout.h"

#include <tuple>
#include <utility>
#include <variant>

namespace framesmith::ui {

namespace {

// Enough to show whether one cause (a full disk, a folder without write access) lies behind all of them,
// few enough for a message box.
constexpr int namedFailureLimit = 3;

// The path a split failure names, as the window shows paths, and its reason as the user reads it.
struct SplitFailureText {
    using Text = std::pair<QString, QString>;
    Text operator()(const imaging::SourceFailed& failed) const {
        return {nativePath(failed.source), QString::fromStdString(failed.failure.message())};
    }
    Text operator()(const imaging::WriteFailed& failed) const {
        return {nativePath(failed.target), QString::fromStdString(failed.status.message())};
    }
    Text operator()(const imaging::SelectionMismatch& mismatch) const {
        return {nativePath(mismatch.source), QString::fromStdString(mismatch.problem)};
    }
    // This failure's own text is not used: the user reads the general message for running out of
    // memory.
    Text operator()(const imaging::OverBudget& over) const {
        return {nativePath(over.source),
                QString::fromStdString(imaging::describe(imaging::ImagingError::OutOfMemory))};
    }
    Text operator()(const imaging::SourceWarning& warned) const {
        return {nativePath(warned.source), QString::fromStdString(warned.warning)};
    }
    Text operator()(const imaging::SplitDamaged& damaged) const {
        return {nativePath(damaged.source),
                QString::fromStdString(imaging::damagedSplitMessage(damaged.damage, damaged.framesWritten))};
    }
};

} // namespace

WriteFailure::WriteFailure(QString path, const imaging::Status& status)
    : path(std::move(path)), reason(QString::fromStdString(status.message())) {}

WriteFailure::WriteFailure(QString path, const imaging::Damage& damage, std::uint32_t framesWritten)
    : path(std::move(path)),
      reason(QString::fromStdString(imaging::damagedSplitMessage(damage, framesWritten))) {}

WriteFailure::WriteFailure(const imaging::SplitFailure& failure) {
    // The type held by the failure picks the overload above, and each returns the same pair, as
    // std::visit requires. A new kind of failure needs an overload of its own.
    std::tie(path, reason) = std::visit(SplitFailureText{}, failure);
}

RunReport::RunReport(QString singular, QString plural, QString verb)
    : singular_(std::move(singular)), plural_(std::move(plural)), verb_(std::move(verb)) {}

// Call it once for each item, with nullopt for a success, or the total in the summary will be
// wrong.
void RunReport::record(const std::optional<WriteFailure>& failure) {
    ++recorded_;
    if (!failure)
        return;
    ++failed_;
    // Failures past the limit are only counted, not kept.
    if (firstFailures_.size() < namedFailureLimit)
        firstFailures_ << QStringLiteral("%1: %2").arg(printable(failure->path), failure->reason);
}

bool RunReport::anyFailed() const {
    return failed_ > 0;
}

QString RunReport::endMessage(const QString& successText) const {
    return anyFailed() ? failureSummary() : successText;
}

// The closing text comes first here, with the failures below it after an empty line; endMessage
// shows one or the other.
QString RunReport::stoppedMessage(const QString& closingText) const {
    return anyFailed() ? closingText + QStringLiteral("\n\n") + failureSummary() : closingText;
}

QString RunReport::failureSummary() const {
    // The noun follows the total, not the failures: "1 of 1 frame", but "1 of 8 frames".
    const QString& noun = recorded_ == 1 ? singular_ : plural_;
    QStringList lines{
        QStringLiteral("%1 of %2 %3 could not be %4:").arg(failed_).arg(recorded_).arg(noun, verb_)};
    lines << firstFailures_;
    // With 5 failures, three are named and the last line reads "and 2 more"; with three or fewer
    // there is no such line.
    if (failed_ > firstFailures_.size())
        lines << QStringLiteral("and %1 more").arg(failed_ - firstFailures_.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace framesmith::ui
