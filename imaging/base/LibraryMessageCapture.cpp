/*
 * Keeps a per-thread chain of captures in which the innermost receives the messages. Each
 * destructor reinstates its predecessor, so captures must end in reverse order on the thread that
 * made them.
 */
#include "LibraryMessageCapture.h"

#include "LibraryMessages.h"

namespace framesmith::imaging {

namespace {

thread_local LibraryMessageCapture* activeCapture = nullptr;

} // namespace

LibraryMessageCapture::LibraryMessageCapture() : previous_(activeCapture) {
    catchLibraryMessages();
    activeCapture = this;
}

LibraryMessageCapture::~LibraryMessageCapture() {
    activeCapture = previous_;
}

bool LibraryMessageCapture::keep(const std::string& message) {
    if (!activeCapture)
        return false;
    activeCapture->messages_.push_back(message);
    return true;
}

} // namespace framesmith::imaging
