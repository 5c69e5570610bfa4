#pragma once

#include <cstddef>
#include <functional>

namespace framesmith::imaging {

class WorkerPool;

// Does work(first, end) for the rows [0, rowCount) of one picture, split into bands: one band here and one
// for each worker of pool idle now, at most mostBands of them, none under leastRows. For a step on one frame
// that the caller waits for while workers sit idle; returns once every band is done. work must not throw on a
// worker.
void forEachRowBand(WorkerPool* pool, std::size_t rowCount, std::size_t leastRows, std::size_t mostBands,
                    const std::function<void(std::size_t first, std::size_t end)>& work);

} // namespace framesmith::imaging
