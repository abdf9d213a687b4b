#include "common/log/debug_log.h"

debug_log::debug_log() = default;
debug_log::~debug_log() = default;
