#pragma once

#include <cstdint>

#include "common/common_api.h"

class console_output_impl;

// The bright colours that console_output writes; any other value is black.
// A fixed 32-bit type: the host may pass any 32-bit value.
enum e_console_color : std::int32_t {
    color_red = 1,
    color_green = 2,
    color_yellow = 3,
    color_blue = 4,
    color_magenta = 5,
    color_cyan = 6,
    color_white = 7,
};

// Writes text, optionally coloured, to the process's standard output. Not a log and
// takes no lock: calls from several threads may interleave. Colour changes keep the
// other layer as it is; plain text goes back to the colours of construction time.
// Without a usable standard output every write does nothing.
class VARNEL_COMMON_API console_output {
public:
    console_output();
    virtual ~console_output();

    console_output(const console_output&) = delete;
    console_output& operator=(const console_output&) = delete;

    void write(const char* text);
    void write(const char* text, e_console_color foreground);
    void write(const char* text, e_console_color foreground, e_console_color background);

private:
    console_output_impl* impl;
};
