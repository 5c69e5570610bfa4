#pragma once

#include <string>
#include <vector>

namespace framesmith::imaging {

// While it lives, what Qt and its image plugins print from the calling thread is kept here instead of
// reaching the user, for the decoder to say it in its own words: a reader's raw warning ("libpng warning:
// acTL: CRC error") tells the user neither what happened to the file nor what was shown.
class LibraryMessageCapture {
  public:
    LibraryMessageCapture();
    ~LibraryMessageCapture();
    LibraryMessageCapture(const LibraryMessageCapture&) = delete;
    LibraryMessageCapture& operator=(const LibraryMessageCapture&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

    // Keeps message in the calling thread's capture; false when none is alive there.
    static bool keep(const std::string& message);

  private:
    LibraryMessageCapture* previous_;
    std::vector<std::string> messages_;
};

} // namespace framesmith::imaging
