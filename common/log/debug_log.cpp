/*
 * Passes each line that base_log has formatted to debug_log_impl.
 */
#include "common/log/debug_log.h"

#include "common/log/debug_log_impl.h"

debug_log::debug_log() = default;
debug_log::~debug_log() = default;

void debug_log::write_out() { debug_log_impl::output(line_buffer, line_length); }
