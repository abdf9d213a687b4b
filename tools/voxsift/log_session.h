#pragma once

#include <cstdint>

#include "tools/voxsift/stderr_log.h"

// Installs the tool's log for one command and takes it away again before it is destroyed.
class log_session {
public:
    log_session(bool show_traces, std::uint32_t flags);
    ~log_session();

    log_session(const log_session&) = delete;
    log_session& operator=(const log_session&) = delete;

private:
    stderr_log log;
};
