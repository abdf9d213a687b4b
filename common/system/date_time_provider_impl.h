#pragma once

#include <cstdint>

// The local-time call behind date_time_provider, defined in date_time_provider_<platform>.cpp.
// Internal to the common library.
class date_time_provider_impl {
public:
    struct local_time {
        std::uint32_t year, month, day, hour, minute, second, millisecond;
    };
    // False when the system could not tell the time.
    static bool read_local_time(local_time& now);
};
