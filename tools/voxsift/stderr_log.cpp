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

stderr_log::stderr_log(bool show_traces) : show_traces(show_traces) {}

void stderr_log::write(const char* format, ...)
{
    if (!show_traces) return;
    va_list args;
    va_start(args, format);
    print("trace", format, args);
    va_end(args);
}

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
