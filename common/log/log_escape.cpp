#include "common/log/log_escape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Sixteen characters at a time (GCC's vector extensions: SSE2 on x86): lines are scanned
// for control characters as fast as they are copied.
typedef unsigned char sixteen_chars __attribute__((vector_size(16)));

bool has_control(const char* at)
{
    sixteen_chars chars;
    std::memcpy(&chars, at, sizeof chars);
    const auto hits = (chars < 0x20) | (chars == 0x7F);  // each lane all ones or zero
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

}  // namespace

std::size_t log_escape::plain_prefix(const char* text, std::size_t length)
{
    constexpr std::size_t CHUNK = sizeof(sixteen_chars);
    std::size_t at = 0;
    while (at + CHUNK <= length && !has_control(text + at)) at += CHUNK;
    // The last few, as the chunk that ends with them (its first ones are known to be plain).
    if (at < length && at >= CHUNK && at + CHUNK > length && !has_control(text + length - CHUNK)) return length;
    while (at < length && !is_control(text[at])) ++at;
    return at;
}

std::size_t log_escape::copy(const char* text, std::size_t length, char* out, std::size_t room)
{
    std::size_t written = 0;
    while (length > 0 && written < room) {
        const std::size_t plain = std::min(plain_prefix(text, length), room - written);
        std::memcpy(out + written, text, plain);
        written += plain;
        text += plain;
        length -= plain;
        if (length == 0 || written == room) break;
        char escape[MAX_LENGTH];
        const std::size_t n = std::min(write(*text++, escape), room - written);
        --length;
        std::memcpy(out + written, escape, n);
        written += n;
    }
    return written;
}
