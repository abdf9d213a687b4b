#pragma once

#include "common/log/base_log.h"

// Sends every line to the debugger's output channel; where there is none, standard error.
class VARNEL_COMMON_API debug_log : public base_log {
public:
    debug_log();
    ~debug_log() override;

private:
    void write_out() override;
};
