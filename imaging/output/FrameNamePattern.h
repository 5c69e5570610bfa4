#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace framesmith::imaging {

// How --name names each written frame: "{n}" and the frames' file extension by default ("{n}.png"), with {n}
// the frame's 0-based index, {n:04} the same padded with zeros to 4 digits, and {name} the source's file name
// without its extension. Every pattern has {n}, so that no two frames of a file get one name, and no
// separator or "..", so that every name stays inside the file's split folder.
class FrameNamePattern {
  public:
    // The default pattern of frames written with extension (the encoder's, with its dot).
    explicit FrameNamePattern(std::string_view extension);
    // The pattern, or why it is refused.
    static std::variant<FrameNamePattern, std::string> parse(std::string_view pattern);

    // The same pattern counting the frames from first instead of 0: a window numbers saved frames from 1.
    FrameNamePattern numberedFrom(std::uint32_t first) const;

    std::string nameFor(std::uint32_t frameIndex, const std::filesystem::path& source) const;

  private:
    FrameNamePattern() = default;

    struct Piece {
        enum class Kind { Text, Index, SourceName } kind = Kind::Text;
        std::string text;
        int width = 0; // Index: the least number of digits
    };
    std::vector<Piece> pieces_;
    std::uint32_t firstNumber_ = 0;
};

} // namespace framesmith::imaging
