/*
 * Installs a log only when none is present; the destructor then withdraws only what the
 * constructor installed.
 */
#include "tools/voxsift/log_session.h"

#include "common/log/global_log.h"

log_session::log_session(std::uint32_t flags) : installed(g_global_log == nullptr)
{
    if (!installed) return;
    g_global_log = &log;
    g_log_flags = flags;
}

log_session::~log_session()
{
    if (!installed) return;
    g_log_flags = 0;
    g_global_log = nullptr;
}
