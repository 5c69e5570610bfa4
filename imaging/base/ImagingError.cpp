/*
 * Puts error codes, statuses and damage records into short phrases for the user, describe()
 * supplying the wording that Status::message() extends.
 */
#include "ImagingError.h"

namespace framesmith::imaging {

std::string describe(ImagingError error) {
    // Without a default label, compilers can warn when a new enumerator has no phrase here.
    switch (error) {
    case ImagingError::None:
        return "no error";
    case ImagingError::FileNotFound:
        return "file not found";
    case ImagingError::ReadFailed:
        return "cannot read the file";
    case ImagingError::NotDecodable:
        return "not a decodable image";
    case ImagingError::TooLarge:
        return "image too large";
    case ImagingError::OutOfMemory:
        return "not enough memory";
    case ImagingError::NoImage:
        return "no image loaded";
    case ImagingError::FrameOutOfRange:
        return "no such frame";
    case ImagingError::BadCallOrder:
        return "the frames were asked for out of order";
    case ImagingError::NoEncoder:
        return "no encoder for this format";
    case ImagingError::CannotCreateFolder:
        return "cannot create the folder";
    case ImagingError::WriteFailed:
        return "cannot write";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "unknown error";
}

std::string Status::message() const {
    if (detail.empty())
        return describe(error);
    // Only detail is appended; finding stays out of the user's sentence.
    return describe(error) + " (" + detail + ")";
}

std::string Damage::message() const {
    const char* const what = cause == Cause::DataEnds ? "data ends in frame " : "bad data in frame ";
    // frameNumber is 1-based already, so it is printed without adding one.
    return what + std::to_string(frameNumber);
}

} // namespace framesmith::imaging
