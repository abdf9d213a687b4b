/*
 * Checks the fixed shape of a log line, then cuts it by position. The header is matched against a
 * pattern first, so the offsets used afterwards are known to exist.
 */
#include "tests/support/log_lines.h"

#include <cctype>

namespace {

bool matches_at(const std::string& text, std::size_t at, const char* pattern)
{
    // In the pattern, 'd' stands for a digit and 'h' for a lower-case hexadecimal digit.
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
        // Text that ends before the pattern does is no match.
        if (at + i >= text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (pattern[i] == 'd') {
            if (!std::isdigit(c)) return false;
        } else if (pattern[i] == 'h') {
            if (!std::isdigit(c) && (c < 'a' || c > 'f')) return false;
        } else if (c != static_cast<unsigned char>(pattern[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool split_log_line(const std::string& line, std::string& time, std::string& tid, std::string& rest)
{
    static const char header[] = "dd:dd:dd.ddd  0xhhhhhhhh   ";
    // Leaves out the terminating zero, which gives 27.
    const std::size_t header_length = sizeof header - 1;
    // The 2 is for the CR LF, so the shortest accepted line has 29 characters and an empty rest.
    if (line.size() < header_length + 2 || !matches_at(line, 0, header)) return false;
    if (line.compare(line.size() - 2, 2, "\r\n") != 0) return false;
    time = line.substr(0, 12);
    // The time fills 0 to 11, two spaces and "0x" fill 12 to 15, and the eight hex digits start at
    // 16.
    tid = line.substr(16, 8);
    rest = line.substr(header_length, line.size() - header_length - 2);
    // A further CR or LF inside means more than one line. The outputs are already set by then,
    // even when the result is false.
    return rest.find_first_of("\r\n") == std::string::npos;
}

bool all_digits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
