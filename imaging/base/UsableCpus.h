#pragma once

namespace framesmith::imaging {

// The CPUs this process may run on, as nproc and ffmpeg count them: those of its affinity mask (taskset), no
// more than its cgroup's CPU quota allows (a container's cpu.max), at least one. The machine's core count
// overstates it wherever either is set, and so many workers then share a few CPUs and each holds buffers.
unsigned usableCpuCount();

} // namespace framesmith::imaging
