#pragma once

#include <cstdarg>
#include <cstdint>

// Prints the message of one log line: the caller's format and arguments as the C library's
// printf prints them, in one vsnprintf, except where printfs differ or a log must not follow
// them; such a format is printed a conversion at a time:
// - %p gives the pointer's hexadecimal digits alone, upper case, zero-padded to the
//   pointer's width (8 digits on 32-bit builds, 16 on 64-bit ones), as the Windows C
//   library prints it (the messages write "0x%p"), on every platform;
// - %n writes nothing back, and a '%' that begins no conversion is text.
// The control characters that text arguments (%s, %c) bring are shown escaped
// (log_escape); the format is a literal of ours and prints as written. No text but the
// caller's format ever becomes a format. Internal to the common library.
class log_message {
public:
    static constexpr std::uint32_t MAX_LENGTH = 4095;  // characters of the longest message

    // Writes the message and its NUL at out, within size characters (the NUL included), and
    // returns its length; a longer message is cut at size - 1 (at MAX_LENGTH at most).
    static std::uint32_t print(char* out, std::uint32_t size, const char* format, va_list args);
};
