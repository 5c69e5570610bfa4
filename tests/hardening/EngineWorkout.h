#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace framesmith::testing {

// What the windows do with a file the user picked, driven by the file's own bytes: load, count the frames,
// select them in an order derived from the bytes, draw the active frame and save it as PNG in scratchFolder.
// The fuzzer runs it on every input it makes and the regression test replays the inputs it kept, so both see
// the same limits and the same order. Returns which property broke, or an empty string:
// - a frame reached by random access equals the same frame streamed in file order;
// - both ways agree on whether there is an image and on the frame count; a failed load says why;
// - selecting one past the last frame is refused;
// - the saved PNG reads back, with Qt's decoder, as the frame that was saved.
std::string workOutEngine(const std::uint8_t* data, std::size_t size,
                          const std::filesystem::path& scratchFolder);

} // namespace framesmith::testing
