/*
 * Defines the shared log pointer and flag word, both starting out as "log nothing".
 */
#include "common/log/global_log.h"

i_log* volatile g_global_log = nullptr;
volatile std::uint32_t g_log_flags = 0;
