// libFuzzer's entry: every input goes through the engine the way the windows use it (see EngineWorkout.h);
// a broken property stops the run like a crash, so libFuzzer keeps the input.

#include "EngineWorkout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path scratchFolder;

void removeScratchFolder() {
    std::error_code ignored; // a folder left in the temporary directory harms nothing
    std::filesystem::remove_all(scratchFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratchFolder = std::filesystem::temp_directory_path() / ("framesmith-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratchFolder);
    std::atexit(removeScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = framesmith::testing::workOutEngine(data, size, scratchFolder);
    if (!broken.empty()) {
        std::fprintf(stderr, "framesmith_fuzz_image: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
