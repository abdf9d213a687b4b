#include "common/log/base_log.h"

#include <cstdio>

#include "common/system/date_time_provider.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"

namespace {

// Prints at the current end, bounded by the space left, and advances the end by what
// was printed (never past the buffer's last character).
void append(char* buffer, std::uint32_t size, std::uint32_t& end, const char* format, va_list args)
{
    if (end + 1 >= size) return;
    const int printed = std::vsnprintf(buffer + end, size - end, format, args);
    if (printed <= 0) return;
    const std::uint32_t left = size - end - 1;
    end += static_cast<std::uint32_t>(printed) < left ? static_cast<std::uint32_t>(printed) : left;
}

void append_fixed(char* buffer, std::uint32_t size, std::uint32_t& end, const char* format, ...)
    VARNEL_PRINTF(4, 5);

void append_fixed(char* buffer, std::uint32_t size, std::uint32_t& end, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append(buffer, size, end, format, args);
    va_end(args);
}

}  // namespace

base_log::base_log() : line_length(0) {}

base_log::~base_log() = default;

#define VARNEL_BASE_LOG_LINE(type)        \
    if (format == nullptr) return;        \
    va_list args;                         \
    va_start(args, format);               \
    write_line(type, format, args);       \
    va_end(args)

void base_log::write(const char* format, ...) { VARNEL_BASE_LOG_LINE(0); }
void base_log::warning(const char* format, ...) { VARNEL_BASE_LOG_LINE(1); }
void base_log::error(const char* format, ...) { VARNEL_BASE_LOG_LINE(2); }

#undef VARNEL_BASE_LOG_LINE

void base_log::write_line(std::uint32_t type, const char* format, va_list args)
{
    scoped_lock guard(lock);
    if (date_time_provider* provider = g_date_time_provider) {
        const date_time now = provider->now();
        stamp.copy_from(&now);
    }
    line_length = format_line(stamp, line_buffer, LINE_BUFFER_SIZE, type, format, args);
    write_out();
}

std::uint32_t base_log::format_line(const date_time& stamp, char* buffer, std::uint32_t size, std::uint32_t type,
                                    const char* format, va_list args)
{
    std::uint32_t end = 0;
    append_fixed(buffer, size, end, "%02u:", stamp.get_hour());
    append_fixed(buffer, size, end, "%02u:", stamp.get_minute());
    append_fixed(buffer, size, end, "%02u.", stamp.get_second());
    append_fixed(buffer, size, end, "%03u", stamp.get_millisecond());
    append_fixed(buffer, size, end, "  0x%08x   ", thread::current_get_tid());
    if (type == 1) append_fixed(buffer, size, end, "%s   ", "WARNING");
    if (type == 2) append_fixed(buffer, size, end, "%s   ", "ERROR");
    append(buffer, size, end, format, args);
    if (size - end >= 3) {
        buffer[end++] = '\r';
        buffer[end++] = '\n';
        buffer[end] = '\0';
        return end;
    }
    // The message filled the space: cut it so the line still ends properly.
    buffer[size - 3] = '\r';
    buffer[size - 2] = '\n';
    buffer[size - 1] = '\0';
    return size - 1;
}
