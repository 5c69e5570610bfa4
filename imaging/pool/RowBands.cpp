/*
 * Splits one picture's rows into near-equal bands, queues all but the first on the pool, does the
 * first on the calling thread and waits for the rest.
 */
#include "RowBands.h"

#include "WorkerPool.h"

#include <algorithm>

namespace framesmith::imaging {

void forEachRowBand(WorkerPool* pool, std::size_t rowCount, std::size_t leastRows, std::size_t mostBands,
                    const std::function<void(std::size_t first, std::size_t end)>& work) {
    const std::size_t fitting = rowCount / std::max<std::size_t>(leastRows, 1);
    // 100 rows with leastRows 16 give 6 fitting; 3 idle workers and mostBands 8 then make 4 bands.
    const std::size_t bands =
        pool && fitting >= 2 ? std::min({mostBands, fitting, 1 + pool->idleWorkerCount()}) : 1;
    if (bands < 2) {
        work(0, rowCount);
        return;
    }
    // Rounding down leaves no gap or overlap: 10 rows in 3 bands start at 0, 3 and 6, and the last
    // ends at 10.
    const auto bandStart = [&](std::size_t band) { return rowCount * band / bands; };
    TaskGroup group;
    for (std::size_t band = 1; band < bands; ++band)
        pool->submit(group,
                     [&work, first = bandStart(band), end = bandStart(band + 1)] { work(first, end); });
    // The workers' bands refer to work: they end before this returns, however the first band ends.
    try {
        work(0, bandStart(1));
    } catch (...) {
        pool->wait(group);
        throw;
    }
    pool->wait(group);
}

} // namespace framesmith::imaging
