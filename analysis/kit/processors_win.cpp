#include "analysis/kit/processors.h"

#include <windows.h>

#include <bitset>

unsigned int processors::affinity_count()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    return static_cast<unsigned int>(std::bitset<sizeof process * 8>(process).count());
}

// A job object can cap a process's CPU rate too; the tool does not look at it.
unsigned int processors::quota_count() { return 0; }
