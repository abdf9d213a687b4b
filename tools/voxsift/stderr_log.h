#pragma once

#include "common/log/i_log.h"

// The host tool's log: warnings and errors to standard error, traces only when asked.
class stderr_log : public i_log {
public:
    explicit stderr_log(bool show_traces);

    void write(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void warning(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void error(const char* format, ...) override VARNEL_PRINTF(2, 3);

private:
    bool show_traces;
};
