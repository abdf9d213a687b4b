/*
 * Defines the log interface's constructor and virtual destructor, which do no work.
 */
#include "common/log/i_log.h"

i_log::i_log() = default;
i_log::~i_log() = default;
