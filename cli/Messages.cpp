/*
 * Builds the text of the failure and warning lines; printing them is left to the caller.
 * failureLine picks the wording by the kind of failure, while sourceReason, sourceProblem and
 * infoProblem each add to the one before: the reason, then the path, then the decoder's finding.
 */
#include "Messages.h"

#include "SplitLayout.h"

namespace framesmith::cli {

namespace {

// Rounds up, so a small need is not shown as 0: 1 byte gives 1 MiB and 1048577 bytes give 2 MiB.
std::string mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

// Visitor for SplitFailure. std::visit needs an overload for each alternative, so a new kind of
// failure does not compile until it has a line here.
struct FailureLine {
    std::string operator()(const imaging::SourceFailed& failed) const {
        return sourceProblem(failed.source, failed.failure);
    }
    std::string operator()(const imaging::WriteFailed& failed) const {
        return cannotWrite(failed.target, failed.status);
    }
    std::string operator()(const imaging::SelectionMismatch& mismatch) const {
        return imaging::shownSource(mismatch.source) + ": " + mismatch.problem;
    }
    std::string operator()(const imaging::OverBudget& over) const {
        return imaging::shownSource(over.source) + ": " +
               imaging::describe(imaging::ImagingError::OutOfMemory) + " (needs " +
               mebibytes(over.neededBytes) + " of a " + mebibytes(over.budgetBytes) + " budget)";
    }
    std::string operator()(const imaging::SplitDamaged& damaged) const {
        return imaging::shownSource(damaged.source) + ": " +
               imaging::damagedSplitMessage(damaged.damage, damaged.framesWritten);
    }
    // Marked as a warning because it shares failureLine with real failures; --info passes its
    // result to note, not failure.
    std::string operator()(const imaging::SourceWarning& warned) const {
        return imaging::shownSource(warned.source) + ": warning: " + warned.warning;
    }
};

} // namespace

// The status's own detail is preferred; the general description fills in when it is empty, so the
// brackets have a reason in them.
std::string cannotWrite(const std::filesystem::path& path, const imaging::Status& status) {
    const std::string reason = status.detail.empty() ? imaging::describe(status.error) : status.detail;
    return "cannot write " + path.string() + " (" + reason + ")";
}

// Leaves out the path, since the JSON document of --info stores path, reason and finding
// separately.
std::string sourceReason(const imaging::Failure& failure) {
    const bool reasonHelps = failure.error == imaging::ImagingError::ReadFailed ||
                             failure.error == imaging::ImagingError::NotDecodable;
    return reasonHelps ? failure.message() : imaging::describe(failure.error);
}

std::string sourceProblem(const std::filesystem::path& source, const imaging::Failure& failure) {
    return imaging::shownSource(source) + ": " + sourceReason(failure);
}

std::string infoProblem(const std::filesystem::path& source, const imaging::Failure& failure) {
    const std::string problem = sourceProblem(source, failure);
    return failure.finding.empty() ? problem : problem + " (found: " + failure.finding + ")";
}

std::string failureLine(const imaging::SplitFailure& failure) {
    return std::visit(FailureLine{}, failure);
}

} // namespace framesmith::cli
