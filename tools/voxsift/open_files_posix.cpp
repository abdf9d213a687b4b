#include "tools/voxsift/open_files.h"

#include <sys/resource.h>

void open_files::allow(std::uint64_t wanted)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? static_cast<rlim_t>(wanted) : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}
