#pragma once

#include "common/log/i_log.h"

// A valid log for a host that wants no output: accepts every message and drops it.
class VARNEL_COMMON_API dummy_log : public i_log {
public:
    dummy_log();
    ~dummy_log() override;

    void write(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void warning(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void error(const char* format, ...) override VARNEL_PRINTF(2, 3);
};
