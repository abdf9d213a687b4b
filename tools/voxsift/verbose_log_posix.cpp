#include "tools/voxsift/verbose_log.h"

#include "common/log/debug_log.h"

// Here the debugger's channel is standard error.
std::unique_ptr<i_log> verbose_log::create() { return std::make_unique<debug_log>(); }
