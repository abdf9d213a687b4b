#include "tools/voxsift/stderr_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

// One fprintf per message, so lines from the io service's thread do not interleave.
void print(const char* type, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "voxsift: %s: %s\n", type, text);
}

}  // namespace

// Traces are for --verbose, which installs a log of its own.
void stderr_log::write(const char*, ...) {}

void stderr_log::warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    print("warning", format, args);
    va_end(args);
}

void stderr_log::error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    print("error", format, args);
    va_end(args);
}
