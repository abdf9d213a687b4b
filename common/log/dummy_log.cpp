/*
 * Defines a log whose calls return at once, leaving format and arguments unread.
 */
#include "common/log/dummy_log.h"

dummy_log::dummy_log() = default;
dummy_log::~dummy_log() = default;

void dummy_log::write(const char*, ...) {}
void dummy_log::warning(const char*, ...) {}
void dummy_log::error(const char*, ...) {}
