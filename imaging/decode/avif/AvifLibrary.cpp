/*
 * Looks up libavif's functions at run time and keeps them in one shared table, along with whether
 * the load succeeded.
 */
#include "AvifLibrary.h"

#include "SharedLibrary.h"

namespace framesmith::imaging {

namespace {

AvifFunctions functions;

Status openLibavif() {
#define FRAMESMITH_REQUIRE(name) library.require(#name, functions.name);
    // Each name in the list expands to one lookup that fills the pointer of the same name.
    const std::string problem = SharedLibrary::open(
        FRAMESMITH_LIBAVIF_SONAME, [](SharedLibrary& library) { FRAMESMITH_LIBAVIF(FRAMESMITH_REQUIRE) });
#undef FRAMESMITH_REQUIRE
    if (!problem.empty())
        return Status{ImagingError::NotDecodable, {}, "libavif: " + problem};
    return Status::success();
}

} // namespace

Status loadLibavif() {
    static const Status loaded = openLibavif();
    return loaded;
}

const AvifFunctions& libavif() {
    return functions;
}

} // namespace framesmith::imaging
