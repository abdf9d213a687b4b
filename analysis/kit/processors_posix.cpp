#include "analysis/kit/processors.h"

#include <sched.h>

#include <cerrno>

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
