/*
 * Keeps the shared pool in a function-local static, which C++ initialises just once even when
 * threads race to it.
 */
#include "WindowWorkers.h"

#include "UsableCpus.h"

namespace framesmith::ui {

imaging::WorkerPool& windowWorkers() {
    static imaging::WorkerPool workers(imaging::usableCpuCount());
    return workers;
}

} // namespace framesmith::ui
