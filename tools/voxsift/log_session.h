#pragma once

#include <cstdint>

#include "tools/voxsift/stderr_log.h"

// Shows a command's warnings and errors on standard error for the length of the command,
// unless --log-dir or --verbose already installed a log for the whole run, which then
// gets every message instead. Takes its log away again before it is destroyed.
class log_session {
public:
    explicit log_session(std::uint32_t flags);
    ~log_session();

    log_session(const log_session&) = delete;
    log_session& operator=(const log_session&) = delete;

private:
    stderr_log log;
    bool installed;
};
