#pragma once

#include "common/log/base_log.h"

// The time-stamped lines of the common log, written to standard error whole, one at a time.
class stderr_log : public base_log {
private:
    void write_out() override;
};
