#pragma once

#include <cstdint>

#include "common/common_api.h"

// The scheduling clock of the pools and timers: whole milliseconds since the common
// library was loaded. Never decreases; takes no lock.
class VARNEL_COMMON_API tick_counter {
public:
    static std::uint64_t get_current();
};
