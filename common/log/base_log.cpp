#include "common/log/base_log.h"

#include <cstring>

#include "common/log/message_format.h"
#include "common/system/date_time_provider.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"

namespace {

// Unsigned decimal, zero-padded to at least width digits: what "%0<width>u" prints.
char* put_decimal(char* out, std::uint32_t value, int width)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Eight lower-case hexadecimal digits: what "%08x" prints for a 32-bit value.
char* put_hex8(char* out, std::uint32_t value)
{
    static const char HEX[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = HEX[(value >> shift) & 0xF];
    return out;
}

char* put_text(char* out, const char* text, std::size_t length)
{
    std::memcpy(out, text, length);
    return out + length;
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
    // The header in one pass, the same characters as "%02u:%02u:%02u.%03u  0x%08x   " and
    // the type word through "%s   " would print; at its widest it is far below the buffer.
    char* out = buffer;
    out = put_decimal(out, stamp.get_hour(), 2);
    *out++ = ':';
    out = put_decimal(out, stamp.get_minute(), 2);
    *out++ = ':';
    out = put_decimal(out, stamp.get_second(), 2);
    *out++ = '.';
    out = put_decimal(out, stamp.get_millisecond(), 3);
    out = put_text(out, "  0x", 4);
    out = put_hex8(out, thread::current_get_tid());
    out = put_text(out, "   ", 3);
    if (type == 1) out = put_text(out, "WARNING   ", 10);
    if (type == 2) out = put_text(out, "ERROR   ", 8);
    *out = '\0';
    std::uint32_t end = static_cast<std::uint32_t>(out - buffer);
    message_format::append(buffer, size, end, format, args);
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
