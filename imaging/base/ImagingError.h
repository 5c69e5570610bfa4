#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace framesmith::imaging {

// Every way the engine can fail; the fronts turn these into what a user reads.
enum class ImagingError {
    None,
    FileNotFound,
    ReadFailed,
    NotDecodable,
    TooLarge,
    OutOfMemory,
    NoImage,
    FrameOutOfRange,
    NoEncoder,
    CannotCreateFolder,
    WriteFailed,
};

// A sentence for the user, without the path (the caller adds it).
std::string describe(ImagingError error);

struct Failure {
    ImagingError error = ImagingError::None;
    std::string detail; // the operating system's reason, when there is one

    // "not a decodable image" or "cannot write (No space left on device)".
    std::string message() const;
};

// Where a file stopped being readable partway through its animation. The frames before that point, and what
// arrived of the frame it stopped in, are kept (as browsers show them), but the file was not read whole.
struct Damage {
    enum class Cause { DataEnds, BadData };
    Cause cause = Cause::DataEnds;
    std::uint32_t frameNumber = 0; // 1-based: the frame reading stopped in, the last one kept

    // "data ends in frame 76" or "bad data in frame 76".
    std::string message() const;
};

// A value or the reason there is none.
template <class T> class Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const Failure& failure() const { return std::get<Failure>(state_); }

  private:
    std::variant<T, Failure> state_;
};

// Outcome of an operation that yields nothing but success or a reason.
struct Status {
    ImagingError error = ImagingError::None;
    std::string detail;

    bool ok() const { return error == ImagingError::None; }
    explicit operator bool() const { return ok(); }
    std::string message() const { return Failure{error, detail}.message(); }
    static Status success() { return {}; }
    static Status from(const Failure& failure) { return {failure.error, failure.detail}; }
};

} // namespace framesmith::imaging
