#pragma once

#include "common/log/global_log.h"
#include "common/log/i_log.h"

// The two rules every call site applies before it formats anything:
//   if (i_log* log = general_log()) log->error("...");
//   if (i_log* log = media_log(own_log)) log->warning("('%s') ...", name);
// Each variable is read once, so a log removed meanwhile is never half-used.

// The libraries' own messages: g_global_log installed, bits 0 and 1 set.
inline i_log* general_log()
{
    i_log* log = g_global_log;
    if (log == nullptr) return nullptr;
    const std::uint32_t flags = g_log_flags;
    if ((flags & LOG_FLAG_ENABLED) == 0 || (flags & LOG_FLAG_GENERAL) == 0) return nullptr;
    return log;
}

// A media stream's messages to the log it captured when it was made: bits 0 and 2.
inline i_log* media_log(i_log* own_log)
{
    if (own_log == nullptr) return nullptr;
    const std::uint32_t flags = g_log_flags;
    if ((flags & LOG_FLAG_ENABLED) == 0 || (flags & LOG_FLAG_MEDIA) == 0) return nullptr;
    return own_log;
}

// A fixed text of the libraries' own, reported as an error; never used as a format.
inline void report_error(const char* text)
{
    if (i_log* log = general_log()) log->error("%s", text);
}
