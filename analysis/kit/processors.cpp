/*
 * Takes the affinity count, or the hardware's when that is 0, caps it by a quota and returns at
 * least 1.
 */
#include "analysis/kit/processors.h"

#include <algorithm>
#include <thread>

unsigned int processors::usable()
{
    unsigned int count = affinity_count();
    if (count == 0) count = std::thread::hardware_concurrency();
    if (const unsigned int quota = quota_count(); quota != 0) count = std::min(count == 0 ? quota : count, quota);
    return std::max(count, 1u);
}
