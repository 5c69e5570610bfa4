/*
 * Opens one source for streaming, a file by its path or standard input read whole into memory
 * first, with running out of memory handed back as a failure in the result.
 */
#include "SourceStream.h"

#include "OutOfMemory.h"
#include "SourceFiles.h"

namespace framesmith::imaging {

SourceStream openSource(const std::filesystem::path& source, const DecodeLimits& limits) {
    if (!isStandardInput(source))
        return {outOfMemoryAsFailure([&] { return FrameStream::open(source, limits); })};
    Result<std::vector<std::uint8_t>> bytes =
        outOfMemoryAsFailure([&] { return readStandardInput(limits.maxFileBytes); });
    if (!bytes)
        return {bytes.failure()};
    // Taken before the bytes are moved into the stream, which leaves their size unspecified.
    const std::uint64_t size = bytes->size();
    return {outOfMemoryAsFailure([&] { return FrameStream::openBytes(std::move(bytes.value()), limits); }),
            size};
}

} // namespace framesmith::imaging
