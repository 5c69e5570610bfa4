/*
 * Works out how many CPUs the process can really use: the scheduler's affinity mask gives the
 * starting count, and a cgroup CPU quota can only lower it. Each source answers with an empty
 * optional when it cannot be read or sets no limit, so one failing leaves the others in force.
 * Nothing is cached, so every call reads the system's files again.
 */
#include "UsableCpus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sched.h>

namespace framesmith::imaging {

namespace {

std::optional<unsigned> affinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails, for one, when the kernel's mask is larger than cpu_set_t; the caller then falls back
    // on the hardware's count.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::nullopt;
    const int count = CPU_COUNT(&set);
    return count > 0 ? std::optional<unsigned>(unsigned(count)) : std::nullopt;
}

bool namesController(std::string_view controllers, std::string_view controller) {
    if (controller.empty())
        return controllers.empty();
    while (!controllers.empty()) {
        // The last name has no comma after it: clamping npos to the size keeps comma + 1 from
        // wrapping to 0, which would remove nothing and loop forever.
        const std::size_t comma = std::min(controllers.find(','), controllers.size());
        if (controllers.substr(0, comma) == controller)
            return true;
        controllers.remove_prefix(std::min(comma + 1, controllers.size()));
    }
    return false;
}

// The cgroup path this process is in for controller: cgroup v2's hierarchy where controller is empty, else
// the v1 hierarchy that names it ("cpu" in "cpu,cpuacct").
std::optional<std::string> cgroupPath(std::string_view controller) {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    while (std::getline(membership, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // Only the first two colons split the line, so the path may hold more: "4:cpu,cpuacct:/a"
        // gives "cpu,cpuacct" and "/a".
        if (namesController(std::string_view(line).substr(first + 1, second - first - 1), controller))
            return line.substr(second + 1);
    }
    return std::nullopt;
}

std::optional<unsigned> wholeCpus(double quota, double period) {
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    // Rounded up, so that part of a CPU counts as one: 150000 over 100000 gives 2.
    return unsigned(std::max(std::ceil(quota / period), 1.0));
}

// cgroup v2's cpu.max: "QUOTA PERIOD", or "max PERIOD" for none.
std::optional<unsigned> unifiedQuotaCpus() {
    const std::optional<std::string> path = cgroupPath("");
    std::ifstream limit("/sys/fs/cgroup" + path.value_or("/") + "/cpu.max");
    std::string quota;
    double period = 0;
    // The quota is read as text because "max" would fail to parse as a number.
    if (!path || !(limit >> quota >> period) || quota == "max")
        return std::nullopt;
    return wholeCpus(std::strtod(quota.c_str(), nullptr), period);
}

// cgroup v1's CFS quota, -1 for none, over its period, wherever the cpu controller is mounted.
std::optional<unsigned> legacyQuotaCpus() {
    const std::optional<std::string> path = cgroupPath("cpu");
    if (!path)
        return std::nullopt;
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        std::ifstream quotaFile(mount + *path + "/cpu.cfs_quota_us");
        std::ifstream periodFile(mount + *path + "/cpu.cfs_period_us");
        double quota = 0;
        double period = 0;
        if (quotaFile >> quota && periodFile >> period)
            return wholeCpus(quota, period);
    }
    return std::nullopt;
}

} // namespace

unsigned usableCpuCount() {
    unsigned count = affinityCpus().value_or(std::max(std::thread::hardware_concurrency(), 1u));
    // Both cgroup versions are asked, and the lowest count wins: 8 CPUs in the mask with a quota
    // of 2.5 give 3.
    for (const std::optional<unsigned> quota : {unifiedQuotaCpus(), legacyQuotaCpus()})
        if (quota)
            count = std::min(count, *quota);
    return std::max(count, 1u);
}

} // namespace framesmith::imaging
