#pragma once

#include <cstddef>

// The debugger's output channel behind debug_log, defined in debug_log_<platform>.cpp.
// Internal to the common library.
class debug_log_impl {
public:
    // Hands one whole line to the channel; a closed or broken channel loses it.
    static void output(const char* text, std::size_t length);
};
