#pragma once

#include "ImagingError.h"

#include <avif/avif.h>

namespace framesmith::imaging {

// libavif's functions the AVIF decoder calls.
// clang-format off
#define FRAMESMITH_LIBAVIF(F)       \
    F(avifDecoderCreate)            \
    F(avifDecoderDestroy)           \
    F(avifDecoderIsKeyframe)        \
    F(avifDecoderNthImage)          \
    F(avifDecoderNthImageMaxExtent) \
    F(avifDecoderNthImageTiming)    \
    F(avifDecoderParse)             \
    F(avifDecoderReset)             \
    F(avifDecoderSetIO)             \
    F(avifImageYUVToRGB)            \
    F(avifRGBImageSetDefaults)      \
    F(avifResultToString)
// clang-format on
struct AvifFunctions {
#define FRAMESMITH_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    FRAMESMITH_LIBAVIF(FRAMESMITH_FUNCTION_POINTER)
#undef FRAMESMITH_FUNCTION_POINTER
};

// Opens libavif on the first call, the same on every later one: a failure says what is missing.
// Thread-safe.
Status loadLibavif();
// The functions; only once loadLibavif() succeeded.
const AvifFunctions& libavif();

} // namespace framesmith::imaging
