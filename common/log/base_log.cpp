#include "common/log/base_log.h"

#include <algorithm>
#include <cstring>

#include "common/log/log_message.h"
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

void base_log::write(const char* format, ...) { VARNEL_BASE_LOG_LINE(line_write); }
void base_log::warning(const char* format, ...) { VARNEL_BASE_LOG_LINE(line_warning); }
void base_log::error(const char* format, ...) { VARNEL_BASE_LOG_LINE(line_error); }

#undef VARNEL_BASE_LOG_LINE

void base_log::write_line(e_line_type type, const char* format, va_list args)
{
    // The message is printed before the lock is taken, so other threads wait only for the
    // clock, the header, one copy and write_out.
    char message[LINE_BUFFER_SIZE];
    const std::uint32_t length = log_message::print(message, LINE_BUFFER_SIZE, format, args);
    scoped_lock guard(lock);
    if (date_time_provider* provider = g_date_time_provider) {
        const date_time now = provider->now();
        stamp.copy_from(&now);
    }
    line_length = format_line(stamp, line_buffer, LINE_BUFFER_SIZE, type, message, length);
    write_out();
}

std::uint32_t base_log::format_line(const date_time& stamp, char* buffer, std::uint32_t size, e_line_type type,
                                    const char* message, std::uint32_t length)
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
    if (type == line_warning) out = put_text(out, "WARNING   ", 10);
    if (type == line_error) out = put_text(out, "ERROR   ", 8);
    std::uint32_t end = static_cast<std::uint32_t>(out - buffer);
    // The message as far as it fits before the buffer's last character.
    const std::uint32_t copied = std::min(length, size - 1 - end);
    std::memcpy(out, message, copied);
    end += copied;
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
