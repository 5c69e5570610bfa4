/*
 * Raises the calling thread's nice value to 10; gettid() confines this to that thread.
 */
#include "BackgroundCheck.h"

#include <sys/resource.h>
#include <unistd.h>

namespace framesmith::imaging {

void yieldToBrowsing() {
    constexpr int lowerPriority = 10;
    static_cast<void>(::setpriority(PRIO_PROCESS, ::gettid(), lowerPriority));
}

} // namespace framesmith::imaging
