#pragma once

#include <cstdarg>
#include <cstdint>

// Prints a log message as printf prints its format and arguments, except that %p gives
// the pointer's hexadecimal digits alone, upper case and zero-padded to the pointer's
// width (8 digits on 32-bit builds, 16 on 64-bit ones), as the target's C library does:
// the messages write "0x%p". Each conversion is printed on its own through a format made
// of that conversion's own characters, so no text but the caller's format ever becomes
// one. Internal to the common library.
class message_format {
public:
    // Appends at buffer + end, within size characters (the NUL included); end advances by
    // what was printed, at most to size - 1.
    static void append(char* buffer, std::uint32_t size, std::uint32_t& end, const char* format, va_list args);
};
