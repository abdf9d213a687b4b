#include "tools/voxsift/verbose_log.h"

#include "tools/voxsift/stderr_log.h"

// Windows' debugger channel is no stream a shell sees: standard error itself.
std::unique_ptr<i_log> verbose_log::create() { return std::make_unique<stderr_log>(); }
