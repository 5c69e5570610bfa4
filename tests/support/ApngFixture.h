#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace framesmith::testing {

// An APNG described in the test itself and written chunk by chunk, for what encoders cannot be told to write:
// every colour type and bit depth, interlacing, dispose previous, and damage (bad CRCs, sequence numbers out
// of order, missing chunks, frames outside the canvas).
struct ApngFixtureFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The rows unfiltered, each packed at the image's bit depth and padded to whole bytes.
    std::vector<std::uint8_t> rows;
    std::uint16_t delayNumerator = 1;
    std::uint16_t delayDenominator = 10;
    std::uint8_t disposeOp = 0;
    std::uint8_t blendOp = 0;
    int unknownFilterRow = -1; // a row whose filter type byte is 5, which PNG does not have
};

struct ApngFixture {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 6;
    bool interlaced = false;
    std::vector<std::uint8_t> palette;      // RGB triples: PLTE
    std::vector<std::uint8_t> transparency; // tRNS as stored
    std::uint32_t plays = 0;
    // Empty: the first frame is the default image (its fcTL precedes IDAT). Otherwise the rows of a default
    // image of the whole canvas that is not part of the animation.
    std::vector<std::uint8_t> separateDefaultImage;
    std::vector<ApngFixtureFrame> frames;
};

struct PngChunk {
    std::string type;
    QByteArray data;
    bool badCrc = false;
};

// The chunks of the file in order (IHDR ... IEND), sequence numbers counted, so that tests can damage them.
std::vector<PngChunk> apngChunks(const ApngFixture& apng);
// The signature and the chunks with their lengths and CRCs: the file.
QByteArray joinPng(const std::vector<PngChunk>& chunks);

inline QByteArray apngBytes(const ApngFixture& apng) {
    return joinPng(apngChunks(apng));
}

// Rows of an image of width pixels and samplesPerPixel samples of bitDepth bits, packed as PNG packs them.
std::vector<std::uint8_t> packRows(const std::vector<unsigned>& samples, int width, int samplesPerPixel,
                                   int bitDepth);

} // namespace framesmith::testing
