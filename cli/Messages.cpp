#include "Messages.h"

namespace framesmith::cli {

std::string cannotWrite(const std::filesystem::path& path, const imaging::Status& status) {
    const std::string reason = status.detail.empty() ? imaging::describe(status.error) : status.detail;
    return "cannot write " + path.string() + " (" + reason + ")";
}

std::string notDecodable(const std::filesystem::path& source) {
    return sourceProblem(source, imaging::Failure{imaging::ImagingError::NotDecodable, {}});
}

std::string sourceReason(const imaging::Failure& failure) {
    const bool reasonHelps = failure.error == imaging::ImagingError::ReadFailed;
    return reasonHelps ? failure.message() : imaging::describe(failure.error);
}

std::string sourceProblem(const std::filesystem::path& source, const imaging::Failure& failure) {
    return source.string() + ": " + sourceReason(failure);
}

} // namespace framesmith::cli
