/*
 * Writes the log's current line to standard error by its length, then flushes.
 */
#include "tools/voxsift/stderr_log.h"

#include <cstdio>

void stderr_log::write_out()
{
    std::fwrite(line_buffer, 1, line_length, stderr);
    std::fflush(stderr);
}
