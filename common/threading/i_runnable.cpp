/*
 * Defines the runnable base's defaulted construction, copying and destruction out of line.
 */
#include "common/threading/i_runnable.h"

i_runnable::i_runnable() = default;
i_runnable::i_runnable(const i_runnable&) = default;
i_runnable& i_runnable::operator=(const i_runnable&) = default;
i_runnable::~i_runnable() = default;
