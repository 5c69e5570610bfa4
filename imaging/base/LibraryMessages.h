#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace framesmith::imaging {

// Sends every message Qt and its image plugins print (a PNG reader's warning, say) to sink as one line, led
// by the path of the file the reporting thread was decoding, so that a warning on stderr says which file it
// is about. Call before any decoding starts; sink may be called from any thread. An empty sink sends the
// lines to stderr as they are, for when the sink's owner goes before the program ends.
void routeLibraryMessages(std::function<void(const std::string& line)> sink);

// Lets a LibraryMessageCapture see Qt's messages, which otherwise go where they went before. Safe to call
// often.
void catchLibraryMessages();

// While it lives, messages from the calling thread are about path.
class DecodingFile {
  public:
    explicit DecodingFile(const std::filesystem::path& path);
    ~DecodingFile();
    DecodingFile(const DecodingFile&) = delete;
    DecodingFile& operator=(const DecodingFile&) = delete;

  private:
    const std::filesystem::path* previous_;
};

} // namespace framesmith::imaging
