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
    BadCallOrder,
    NoEncoder,
    CannotCreateFolder,
    WriteFailed,
};

// A sentence for the user, without the path (the caller adds it).
std::string describe(ImagingError error);

// The outcome of an operation: success, or the error with its reasons. The one result of operations that
// yield nothing else, and what a Result holds when it holds no value; nodiscard, so that none is dropped
// unread.
struct [[nodiscard]] Status {
    Status() = default;
    Status(ImagingError error, std::string detail, std::string finding = {})
        : error(error), detail(std::move(detail)), finding(std::move(finding)) {}

    ImagingError error = ImagingError::None;
    std::string detail; // the operating system's reason, when there is one: part of what the user reads
    // What a decoder found wrong (which chunk, which frame, which check), for the developer and --info; the
    // user's message stays the coarse one.
    std::string finding;

    bool ok() const { return error == ImagingError::None; }
    explicit operator bool() const { return ok(); }
    // "not a decodable image" or "cannot write (No space left on device)".
    std::string message() const;
    static Status success() { return {}; }
};

// A Status that holds a failure: the name it goes by where nothing else is possible (a Result without its
// value, a failed split).
using Failure = Status;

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
template <class T> class [[nodiscard]] Result {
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

} // namespace framesmith::imaging
