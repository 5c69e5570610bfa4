#pragma once

#include "WorkerPool.h"

namespace framesmith::ui {

// The workers of the program's windows, one a CPU the process may use: the frames composed for the preview
// and the thumbnails, playback's frames read ahead, a GIF's frames decoded ahead and a split's frames
// encoded ahead are all their tasks, so that a window never takes more CPUs than it has. Made on first use;
// it outlives every window.
imaging::WorkerPool& windowWorkers();

} // namespace framesmith::ui
