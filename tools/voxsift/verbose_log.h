#pragma once

#include <memory>

#include "common/log/i_log.h"

// The log behind --verbose: the libraries' messages on standard error.
class verbose_log {
public:
    static std::unique_ptr<i_log> create();
};
