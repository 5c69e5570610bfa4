/*
 * Turns a --name pattern into a list of pieces once, then builds each frame's file name by walking
 * that list. parse() splits the text at its braces, hands every field but {name} to indexWidth(),
 * and returns either a pattern or the message to show. nameFor() reads the pieces without changing
 * them, so one pattern serves many frames and sources.
 */
#include "FrameNamePattern.h"

#include "SplitLayout.h"

#include <algorithm>

namespace framesmith::imaging {

namespace {

constexpr int maxIndexWidth = 10; // the digits of the largest frame index

// "{n}", "{n:0W}" or "{name}", without the braces.
std::variant<int, std::string> indexWidth(std::string_view field) {
    if (field == "n")
        return 0;
    const bool padded =
        field.size() >= 4 && field.substr(0, 3) == "n:0" &&
        std::all_of(field.begin() + 3, field.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The length test comes before std::stoi, so at most two digits are ever converted and a long
    // row of them cannot throw. "n:04" gives 4; "n:011" is refused, as 11 is past maxIndexWidth.
    if (!padded || field.size() > 5 || std::stoi(std::string(field.substr(3))) > maxIndexWidth)
        return "--name knows {n}, {n:0W} (W from 1 to " + std::to_string(maxIndexWidth) +
               ") and {name}, not {" + std::string(field) + "}";
    return std::stoi(std::string(field.substr(3)));
}

} // namespace

FrameNamePattern::FrameNamePattern(std::string_view extension) {
    pieces_ = {Piece{Piece::Kind::Index, {}, 0}, Piece{Piece::Kind::Text, std::string(extension), 0}};
}

std::variant<FrameNamePattern, std::string> FrameNamePattern::parse(std::string_view pattern) {
    if (pattern.find_first_of("/\\") != std::string_view::npos ||
        pattern.find("..") != std::string_view::npos)
        return std::string("--name may not hold a separator or \"..\": frames stay in their split folder");
    // Starts with no pieces, unlike the public constructor: a parsed pattern gets no file
    // extension but the one it spells out.
    FrameNamePattern result;
    bool hasIndex = false;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        if (open != at) {
            // With no further '{', open is npos: substr() then takes the rest, and std::min()
            // below moves at to the end, which stops the loop.
            const std::string_view text = pattern.substr(at, open - at);
            if (text.find('}') != std::string_view::npos)
                return std::string("--name has a '}' without its '{'");
            result.pieces_.push_back(Piece{Piece::Kind::Text, std::string(text), 0});
            at = std::min(open, pattern.size());
            continue;
        }
        const std::size_t close = pattern.find('}', open);
        if (close == std::string_view::npos)
            return std::string("--name has a '{' without its '}'");
        const std::string_view field = pattern.substr(open + 1, close - open - 1);
        if (field == "name") {
            result.pieces_.push_back(Piece{Piece::Kind::SourceName, {}, 0});
        } else {
            const std::variant<int, std::string> width = indexWidth(field);
            if (const std::string* problem = std::get_if<std::string>(&width))
                return *problem;
            result.pieces_.push_back(Piece{Piece::Kind::Index, {}, std::get<int>(width)});
            hasIndex = true;
        }
        at = close + 1;
    }
    if (!hasIndex)
        return std::string("--name needs {n} or {n:0W}, or every frame of a file would get the same name");
    return result;
}

FrameNamePattern FrameNamePattern::numberedFrom(std::uint32_t first) const {
    FrameNamePattern pattern = *this;
    pattern.firstNumber_ = first;
    return pattern;
}

std::string FrameNamePattern::nameFor(std::uint32_t frameIndex, const std::filesystem::path& source) const {
    std::string name;
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
        case Piece::Kind::Text:
            name += piece.text;
            break;
        case Piece::Kind::Index: {
            // Added in 64 bits: index 4294967295 counted from 1 gives 4294967296 instead of
            // wrapping to 0.
            const std::string digits = std::to_string(std::uint64_t(frameIndex) + firstNumber_);
            // A number longer than the width is kept whole: width 2 gives "07" for 7 and "123" for
            // 123.
            name += std::string(std::size_t(std::max(0, piece.width - int(digits.size()))), '0') + digits;
            break;
        }
        case Piece::Kind::SourceName:
            name += std::filesystem::path(sourceFileName(source)).stem().string();
            break;
        }
    }
    return name;
}

} // namespace framesmith::imaging
