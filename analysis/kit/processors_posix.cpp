#include "analysis/kit/processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Linux tells a process's CPU quota through its cgroups: /proc/self/cgroup names its group
// in each hierarchy, /proc/self/mountinfo where each hierarchy is mounted.

namespace {

std::string first_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// Whole processors a quota of `quota` per `period` microseconds is worth, rounded up: a
// quota of 1.5 processors keeps two threads busy part of the time. 0 for no quota.
unsigned int processors_of(long long quota, long long period)
{
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<unsigned int>(std::max(1.0, std::ceil(static_cast<double>(quota) / static_cast<double>(period))));
}

long long number_or_zero(const std::string& text)
{
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

// A cgroup's quota: v2 "QUOTA PERIOD" (QUOTA "max" for none) in cpu.max, v1 two files.
unsigned int quota_in(const std::string& folder, bool v2)
{
    if (v2) {
        const std::vector<std::string> fields = split(first_line(folder + "/cpu.max"), ' ');
        if (fields.size() != 2 || fields[0] == "max") return 0;
        return processors_of(number_or_zero(fields[0]), number_or_zero(fields[1]));
    }
    return processors_of(number_or_zero(first_line(folder + "/cpu.cfs_quota_us")),
                         number_or_zero(first_line(folder + "/cpu.cfs_period_us")));
}

// Where a hierarchy is mounted and which of its groups it shows at that mount point.
struct mount {
    std::string root, point;
};

// From /proc/self/mountinfo: "ID PARENT MAJ:MIN ROOT POINT OPTIONS ... - TYPE SOURCE SUPER_OPTIONS".
bool find_mount(bool v2, mount& found)
{
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string& type = dash[1];
        if (v2 ? type != "cgroup2" : type != "cgroup") continue;
        const std::vector<std::string> options = split(dash[3], ',');
        if (!v2 && std::find(options.begin(), options.end(), "cpu") == options.end()) continue;
        found = {fields[3], fields[4]};
        return true;
    }
    return false;
}

// The smallest quota on the way from the process's group up to the top of the hierarchy
// that the mount shows; 0 when there is none.
unsigned int quota_of_hierarchy(bool v2, const std::string& group)
{
    mount m;
    if (!find_mount(v2, m)) return 0;
    // Inside a container the mount shows a group's subtree: the path below its root.
    std::string below = group;
    if (m.root != "/" && below.compare(0, m.root.size(), m.root) == 0) below = below.substr(m.root.size());
    unsigned int smallest = 0;
    for (;;) {
        const unsigned int here = quota_in(m.point + (below == "/" ? "" : below), v2);
        if (here != 0 && (smallest == 0 || here < smallest)) smallest = here;
        const std::size_t slash = below.find_last_of('/');
        if (below.empty() || below == "/" || slash == std::string::npos) break;
        below = slash == 0 ? "/" : below.substr(0, slash);
    }
    return smallest;
}

}  // namespace

unsigned int processors::quota_count()
{
    // "ID:CONTROLLERS:PATH" per hierarchy; "0::PATH" is the unified (v2) one.
    std::ifstream in("/proc/self/cgroup");
    unsigned int smallest = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::vector<std::string> controllers = split(line.substr(first + 1, second - first - 1), ',');
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && std::find(controllers.begin(), controllers.end(), "cpu") == controllers.end()) continue;
        const unsigned int quota = quota_of_hierarchy(v2, line.substr(second + 1));
        if (quota != 0 && (smallest == 0 || quota < smallest)) smallest = quota;
    }
    return smallest;
}

unsigned int processors::affinity_count()
{
    // The set is sized for the machine's processors, which may be more than CPU_SETSIZE.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const bool got = sched_getaffinity(0, bytes, set) == 0;
        const int count = got ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got) return static_cast<unsigned int>(count);
        if (errno != EINVAL) return 0;
    }
    return 0;
}
