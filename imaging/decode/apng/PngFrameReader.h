#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct libdeflate_decompressor;

namespace framesmith::imaging {

// What an APNG's IHDR, PLTE and tRNS say about the pixels of every frame.
struct PngHeader {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 6;
    bool interlaced = false;
    // RGBA in canvas byte order; indices past the file's palette are opaque black, as libpng leaves them.
    std::array<std::uint32_t, 256> palette{};
    bool hasPalette = false;
    // tRNS of a grey (all three the same) or truecolour image: the sample values shown transparent.
    std::optional<std::array<std::uint16_t, 3>> colourKey;
};

// Where a piece of a frame's compressed image data lies in the file (an IDAT's data, or an fdAT's after its
// sequence number).
struct DataSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// How far a frame's image data could be read.
struct FrameDataCheck {
    enum class End { Complete, DataEnds, BadData };
    End end = End::Complete;
    // Rows of the frame that can be drawn: all of them when complete; for an interlaced frame that is not,
    // none, as its passes spread every row over the whole frame.
    int drawableRows = 0;
    // The data inflated, but the Adler-32 after it does not match: browsers show the rows all the same.
    bool checksumMismatch = false;
};

// Inflates a frame's image data row by row, undoes the PNG row filters and gives the frame as straight RGBA,
// for every colour type and bit depth PNG has (16-bit samples are cut to their high byte, as browsers do).
// Never reads or writes outside the file's bytes and its own buffers, whatever the data holds.
class PngFrameReader {
  public:
    explicit PngFrameReader(const PngHeader& header);
    ~PngFrameReader();
    PngFrameReader(const PngFrameReader&) = delete;
    PngFrameReader& operator=(const PngFrameReader&) = delete;

    // Reads the data without decoding pixels: how many rows arrive whole, with valid filter types.
    FrameDataCheck check(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data, int width,
                         int height);
    // The frame's pixels, width * height * 4 bytes; rows past what check() found drawable are left as they
    // were. Valid until the next call.
    const std::uint8_t* decode(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data,
                               int width, int height);
    // For a frame that is not interlaced: hands each row that arrives, as straight RGBA, to drawRow(y, rgba)
    // in order, holding the frame's inflated rows where its data inflates whole in one call (up to 32 MiB)
    // and one row otherwise, rather than the frame's pixels.
    void decodeRows(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data, int width,
                    int height, const std::function<void(int y, const std::uint8_t* rgba)>& drawRow);

  private:
    class Inflater;
    struct Pass;
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* decompressor) const;
    };
    template <class RowSink>
    FrameDataCheck walkFrame(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data, int width,
                             int height, RowSink&& sink);
    template <class RowSink>
    FrameDataCheck walkRows(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data, int width,
                            int height, RowSink&& sink);
    void expandRow(const std::uint8_t* row, int count, std::uint8_t* rgba) const;
    bool inflateWhole(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data, int width,
                      int height);
    std::optional<FrameDataCheck> checkWholeData(std::span<const std::uint8_t> file,
                                                 const std::vector<DataSpan>& data, int width, int height);

    PngHeader header_;
    int bitsPerPixel_ = 0;
    std::unique_ptr<Inflater> inflater_;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> previousRow_;
    std::vector<std::uint8_t> expanded_; // one pass row as RGBA, before it is spread over an interlaced frame
    std::vector<std::uint8_t> pixels_;
    // For data inflated whole in one call: the frame's compressed data joined, and inflated.
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor_;
    std::vector<std::uint8_t> joined_;
    std::vector<std::uint8_t> inflated_;
};

int channelsOf(int colourType);

} // namespace framesmith::imaging
