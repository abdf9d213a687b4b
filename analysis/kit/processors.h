#pragma once

// How many threads of work this process can run at once: the processors its CPU affinity
// allows (taskset, a container's cpuset), fewer where a CPU quota caps its time (cgroup v2
// cpu.max, v1 cpu.cfs_quota_us, at its own group or any above it). At least 1.
class processors {
public:
    static unsigned int usable();

private:
    static unsigned int affinity_count();  // 0 when the platform cannot tell
    static unsigned int quota_count();     // 0 when no quota is set or none can be read
};
