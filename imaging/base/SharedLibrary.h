#pragma once

#include <string>

namespace framesmith::imaging {

// A shared library opened when first needed, never closed. Video and AVIF support pull in FFmpeg and libavif
// with a hundred libraries behind them; linked, they took 0.15 s from every start of framesmith-split before
// its first GIF frame. Opened on demand, only files that need them pay.
class SharedLibrary {
  public:
    // soname as the run-time linker knows it ("libavcodec.so.59").
    explicit SharedLibrary(const char* soname);

    // Sets function to the library's symbol name. Once the library did not open, or lacked a symbol, the
    // rest are left null: problem() says what went wrong first.
    template <class Function> void require(const char* name, Function& function) {
        if (problem_.empty())
            function = reinterpret_cast<Function>(symbol(name));
    }
    // Empty when the library opened and had every symbol required of it.
    const std::string& problem() const { return problem_; }

    // Opens soname and hands it to requireAll, which requires its symbols; what went wrong first, if
    // anything.
    template <class RequireAll> static std::string open(const char* soname, RequireAll requireAll) {
        SharedLibrary library(soname);
        requireAll(library);
        return library.problem();
    }

  private:
    void* symbol(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string problem_;
};

} // namespace framesmith::imaging
