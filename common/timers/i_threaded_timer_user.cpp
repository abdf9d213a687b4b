/*
 * Defaults the interface's constructors, assignment and virtual destructor out of line, so their
 * definitions live in one source file.
 */
#include "common/timers/i_threaded_timer_user.h"

i_threaded_timer_user::i_threaded_timer_user() = default;
i_threaded_timer_user::i_threaded_timer_user(const i_threaded_timer_user&) = default;
i_threaded_timer_user& i_threaded_timer_user::operator=(const i_threaded_timer_user&) = default;
i_threaded_timer_user::~i_threaded_timer_user() = default;
