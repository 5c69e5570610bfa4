#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace framesmith::testing {

// GIF bytes laid out by hand, for what no encoder writes: colour tables shorter than the codes need, no table
// at all, codes no encoder makes, empty screens. The caller gives every LZW code, clear and end codes
// included; they are packed at the widths a decoder reads them at.
class RawGif {
  public:
    struct Frame {
        int left = 0;
        int top = 0;
        int width = 1;
        int height = 1;
        int minimumCodeSize = 2;
        std::vector<int> codes;
        int disposal = 0;
        int transparentIndex = -1; // -1: none
    };

    // A screen with a global table of 0xRRGGBB entries (2, 4, ... 256 of them), or none when it is empty.
    RawGif(int width, int height, const std::vector<std::uint32_t>& globalTable);

    RawGif& add(const Frame& frame);
    // The blocks so far, without a trailer.
    const QByteArray& blocks() const { return bytes_; }
    QByteArray withTrailer() const { return bytes_ + char(0x3b); }

  private:
    void appendWord(int value);
    QByteArray bytes_;
};

// gif with a comment of over a megabyte before its first block: a file big enough that an open which may
// check later frames later (DecodeLimits::checkLater) does so.
QByteArray withLongComment(const QByteArray& gif);

// Two frames of 2 x 1 pixels, the second cut off after its first pixel: "data ends in frame 2".
QByteArray cutOffGif();

} // namespace framesmith::testing
