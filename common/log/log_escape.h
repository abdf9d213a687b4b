#pragma once

#include <cstddef>

// How a log line shows a control character that came in as an argument (a file name, a
// stream's name): CR, LF and TAB as \r, \n and \t, every other C0 control and DEL as \xNN
// (two upper-case hexadecimal digits). So no text from outside can end a line early or add
// a line of its own. Bytes from 0x80 up (UTF-8) pass unchanged, and so does the backslash:
// a Windows path reads as it is, and a forged "\r" is two harmless characters.
// Internal to the common library; the inline part also serves the tests' capturing log.
class log_escape {
public:
    static constexpr std::size_t MAX_LENGTH = 4;  // characters of the longest escape

    static bool is_control(char c)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }

    // Writes the escape of the control character c at out (MAX_LENGTH characters of room)
    // and returns its length.
    static std::size_t write(char c, char* out)
    {
        static const char HEX[] = "0123456789ABCDEF";
        out[0] = '\\';
        switch (c) {
        case '\r': out[1] = 'r'; return 2;
        case '\n': out[1] = 'n'; return 2;
        case '\t': out[1] = 't'; return 2;
        default: break;
        }
        const unsigned char byte = static_cast<unsigned char>(c);
        out[1] = 'x';
        out[2] = HEX[byte >> 4];
        out[3] = HEX[byte & 0xF];
        return 4;
    }

    // How many characters from the start of text are no control character.
    static std::size_t plain_prefix(const char* text, std::size_t length);

    // Copies length characters of text to out with every control character escaped, at
    // most room characters (no NUL); an escape that does not fit whole is cut like the
    // text around it. Returns the characters written.
    static std::size_t copy(const char* text, std::size_t length, char* out, std::size_t room);
};
