#pragma once

#include "common/log/i_log.h"

// The host tool's quiet log: warnings and errors to standard error, no traces.
class stderr_log : public i_log {
public:
    void write(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void warning(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void error(const char* format, ...) override VARNEL_PRINTF(2, 3);
};
