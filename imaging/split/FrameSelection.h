#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framesmith::imaging {

// The frames --frames asks for, by 0-based index as the output names them: "0-9,20,30-". Checked against
// each file's frame count only once the file is open, since files of one run differ.
class FrameSelection {
  public:
    // Every frame.
    FrameSelection();
    // Nothing when text is not such a list.
    static std::optional<FrameSelection> parse(std::string_view text);

    // Why the selection does not fit a file of frameCount frames: it names a frame the file lacks.
    std::optional<std::string> mismatch(std::uint32_t frameCount) const;
    bool contains(std::uint32_t index) const;
    // Whether it keeps every frame of any file: no --frames, or "0-".
    bool keepsAll() const;

  private:
    struct Range {
        std::uint32_t first = 0;
        std::optional<std::uint32_t> last; // none: to the file's last frame
    };
    std::vector<Range> ranges_;
};

} // namespace framesmith::imaging
