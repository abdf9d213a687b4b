#pragma once

#include <cstdint>

#include "common/common_api.h"

class i_log;

// Bits of g_log_flags.
constexpr std::uint32_t LOG_FLAG_ENABLED = 1;  // nothing is logged without it
constexpr std::uint32_t LOG_FLAG_GENERAL = 2;  // the libraries' own messages to g_global_log
constexpr std::uint32_t LOG_FLAG_MEDIA = 4;    // a media stream's messages to its own log

// Installed and switched by the host only; the libraries read both afresh at every use.
extern VARNEL_COMMON_API i_log* volatile g_global_log;
extern VARNEL_COMMON_API volatile std::uint32_t g_log_flags;
