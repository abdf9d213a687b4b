#pragma once

#include "common/common_api.h"

// The log every component reports through. Callers pass a printf format of their
// own and no line ending; implementations must accept calls from any thread.
class VARNEL_COMMON_API i_log {
public:
    i_log();
    virtual ~i_log();

    // Member functions: argument 1 is `this`.
    virtual void write(const char* format, ...) VARNEL_PRINTF(2, 3) = 0;
    virtual void warning(const char* format, ...) VARNEL_PRINTF(2, 3) = 0;
    virtual void error(const char* format, ...) VARNEL_PRINTF(2, 3) = 0;
};
