#include "tools/voxsift/log_session.h"

#include "common/log/global_log.h"

log_session::log_session(bool show_traces, std::uint32_t flags) : log(show_traces)
{
    g_global_log = &log;
    g_log_flags = flags;
}

log_session::~log_session()
{
    g_log_flags = 0;
    g_global_log = nullptr;
}
