#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace framesmith::imaging {

// A file's content mapped read-only from the page cache: no fresh memory is faulted in or copied into, which
// for a 25 MB GIF took 1 to 55 ms before any worker could start, against 1 to 2 ms mapped.
//
// Another program may cut the file short while it is mapped; a read past the new end would then end the
// process (SIGBUS). The pages of a mapping made here are guarded against that: from the first page read past
// the cut to the end of the mapping they read as zeros, so a decoder finds the damage it finds in any file
// cut short. A bus error anywhere else goes on to the handler that was there before.
class MappedFile {
  public:
    // The first size bytes (at least one) of the open file, or nothing where the system will not map them or
    // as many mappings are guarded as can be: the caller reads the file instead.
    static std::optional<MappedFile> map(int descriptor, std::size_t size);

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    const std::uint8_t* data() const { return start_; }
    std::size_t size() const { return size_; }

  private:
    MappedFile(const std::uint8_t* start, std::size_t size, std::size_t guard);
    void release() noexcept;

    const std::uint8_t* start_ = nullptr; // null when empty or moved from
    std::size_t size_ = 0;
    std::size_t guard_ = 0; // its place among the guarded mappings
};

} // namespace framesmith::imaging
