/*
 * Binds FFmpeg at run time: four shared libraries are opened and their functions stored in one
 * process-wide table of pointers. The table is written only during the first loadFfmpeg(), so
 * callers that come after it read it without a lock.
 */
#include "FfmpegLibraries.h"

#include "SharedLibrary.h"

namespace framesmith::imaging {

namespace {

FfmpegFunctions functions;

// For av_free this becomes library.require("av_free", functions.av_free), so a name added to a
// header list is bound without an edit here.
#define FRAMESMITH_REQUIRE(name) library.require(#name, functions.name);

Status openAll() {
    // Each library before those that need it, as the run-time linker would load them.
    const std::string problems[] = {
        SharedLibrary::open(FRAMESMITH_LIBAVUTIL_SONAME,
                            [](SharedLibrary& library) { FRAMESMITH_LIBAVUTIL(FRAMESMITH_REQUIRE) }),
        SharedLibrary::open(FRAMESMITH_LIBAVCODEC_SONAME,
                            [](SharedLibrary& library) { FRAMESMITH_LIBAVCODEC(FRAMESMITH_REQUIRE) }),
        SharedLibrary::open(FRAMESMITH_LIBAVFORMAT_SONAME,
                            [](SharedLibrary& library) { FRAMESMITH_LIBAVFORMAT(FRAMESMITH_REQUIRE) }),
        SharedLibrary::open(FRAMESMITH_LIBSWSCALE_SONAME,
                            [](SharedLibrary& library) { FRAMESMITH_LIBSWSCALE(FRAMESMITH_REQUIRE) }),
    };
    // All four opens have run by now; only the first problem in that order is reported.
    for (const std::string& problem : problems) {
        if (!problem.empty())
            return Status{ImagingError::NotDecodable, {}, "FFmpeg's libraries: " + problem};
    }
    return Status::success();
}

#undef FRAMESMITH_REQUIRE

} // namespace

Status loadFfmpeg() {
    // Initialised once, with concurrent first callers waiting; a failure is kept and not retried.
    static const Status loaded = openAll();
    return loaded;
}

const FfmpegFunctions& ffmpeg() {
    return functions;
}

std::string ffmpegText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

} // namespace framesmith::imaging
