#include "AnimationDecoder.h"

#include "ApngFormat.h"
#include "AvifFormat.h"
#include "DecoderFormat.h"
#include "FileBytes.h"
#include "GifFormat.h"
#include "LibraryMessages.h"
#include "StillFormat.h"
#include "VideoFormat.h"
#include "WebpFormat.h"

#include <array>
#include <fstream>

namespace framesmith::imaging {

namespace {

// The content picks the decoder, whatever the name says; the first row that knows the bytes opens them. Qt's
// reader comes last and is only asked about still images. AVIF comes before video: both are ISOBMFF files,
// and only the 'ftyp' box's AVIF brands tell an image sequence from a video.
const std::array<const DecoderFormat*, 6> formats = {&webpFormat, &apngFormat,  &gifFormat,
                                                     &avifFormat, &videoFormat, &stillFormat};

Result<std::unique_ptr<AnimationDecoder>> openByContent(FileContent bytes, const DecodeLimits& limits) {
    for (const DecoderFormat* format : formats) {
        if (format->sniff(bytes))
            return format->open(std::move(bytes), limits);
    }
    return Failure{ImagingError::NotDecodable, {}, "no format knows its first bytes"};
}

// Known from the index alone, before a frame is decoded: a few bytes a frame can ask for hours of work.
Result<std::unique_ptr<AnimationDecoder>> heldToTotalPixels(Result<std::unique_ptr<AnimationDecoder>> decoder,
                                                            const DecodeLimits& limits) {
    if (decoder) {
        const AnimationDecoder& opened = *decoder.value();
        const std::uint64_t canvasPixels = std::uint64_t(opened.width()) * std::uint64_t(opened.height());
        if (canvasPixels * opened.frameCount() > limits.maxTotalPixels)
            return Failure{ImagingError::TooLarge, {}};
    }
    return decoder;
}

// Takes content already held to limits.maxFileBytes.
Result<std::unique_ptr<AnimationDecoder>> openContent(FileContent bytes, const DecodeLimits& limits) {
    return heldToTotalPixels(openByContent(std::move(bytes), limits), limits);
}

// The format of a regular file that opens the file itself, known by its first bytes (every row knows its
// files within them: magic numbers, an ISOBMFF file's 'ftyp' box); null otherwise, and where the file cannot
// be read, which reading it whole then reports.
const DecoderFormat* streamedFormatOf(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::vector<std::uint8_t> head(64 * 1024);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(file.gcount()));
    for (const DecoderFormat* format : formats) {
        if (format->sniff(head))
            return format->openFile ? format : nullptr;
    }
    return nullptr;
}

} // namespace

Result<std::unique_ptr<AnimationDecoder>> openAnimation(const std::filesystem::path& path,
                                                        const DecodeLimits& limits) {
    const DecodingFile decoding(path);
    // A video is not held to limits.maxFileBytes: only its index and the packets at hand are in memory.
    if (const DecoderFormat* streamed = streamedFormatOf(path))
        return heldToTotalPixels(streamed->openFile(path, limits), limits);
    Result<FileContent> bytes = readFileBytes(path, limits);
    if (!bytes)
        return bytes.failure();
    return openContent(std::move(bytes.value()), limits);
}

bool readsFileAsItGoes(const std::filesystem::path& path) {
    return streamedFormatOf(path) != nullptr;
}

Result<std::unique_ptr<AnimationDecoder>> openAnimation(std::span<const std::uint8_t> bytes,
                                                        const DecodeLimits& limits) {
    if (bytes.size() > limits.maxFileBytes)
        return Failure{ImagingError::TooLarge, {}};
    return openContent(FileContent::copyOf(bytes), limits);
}

} // namespace framesmith::imaging
