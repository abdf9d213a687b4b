#include "common/log/log_message.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "common/log/log_escape.h"

namespace {

enum e_length { length_none, length_hh, length_h, length_l, length_ll, length_j, length_z, length_t, length_big_l };

// One conversion of a format, from its '%' to just past its letter, and what it takes from
// the arguments. The letter is '\0' when the '%' begins no conversion printf knows.
struct conversion {
    static constexpr std::size_t MAX_LENGTH = 63;  // a longer one counts as none
    const char* start = nullptr;
    const char* end = nullptr;
    bool left_aligned = false;
    bool width_from_argument = false;
    bool precision_from_argument = false;
    int width = 0;
    e_length length = length_none;
    char letter = '\0';
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool is_letter(char c) { return c != '\0' && std::strchr("diouxXcspnfFeEgGaA%", c) != nullptr; }

e_length read_length(const char*& at)
{
    switch (*at) {
    case 'h': return at[1] == 'h' ? (at += 2, length_hh) : (++at, length_h);
    case 'l': return at[1] == 'l' ? (at += 2, length_ll) : (++at, length_l);
    case 'q': return ++at, length_ll;
    case 'j': return ++at, length_j;
    case 'z': return ++at, length_z;
    case 't': return ++at, length_t;
    case 'L': return ++at, length_big_l;
    default: return length_none;
    }
}

// Reads the conversion that begins at the '%' of at.
conversion parse(const char* at)
{
    conversion c;
    c.start = at++;
    for (; is_flag(*at); ++at) c.left_aligned = c.left_aligned || *at == '-';
    c.width_from_argument = *at == '*';
    if (c.width_from_argument) ++at;
    for (; is_digit(*at); ++at) c.width = c.width < 100000000 ? c.width * 10 + (*at - '0') : c.width;
    if (*at == '.') {
        c.precision_from_argument = *++at == '*';
        if (c.precision_from_argument) ++at;
        while (is_digit(*at)) ++at;
    }
    c.length = read_length(at);
    if (is_letter(*at)) c.letter = *at++;
    c.end = at;
    if (static_cast<std::size_t>(c.end - c.start) > conversion::MAX_LENGTH) c.letter = '\0';
    return c;
}

// True when the format holds a conversion the C library must not print on its own: %p
// (each library prints pointers its own way: glibc "0x1234abcd" or "(nil)", MinGW
// "1234abcd", the Windows C library "1234ABCD"), %n (a log writes nothing back), or a '%'
// that begins no conversion (glibc fails on a trailing one, and knows others such as %m).
// carries_text tells whether any conversion prints text (%s, %c): only those can bring a
// control character.
bool needs_printing_piecewise(const char* format, bool& carries_text)
{
    carries_text = false;
    for (const char* at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at, '%')) {
        // The messages' most common conversions, %s, %u and %d, need no parse.
        char letter = at[1];
        const char* end = at + 2;
        if (letter != 's' && letter != 'u' && letter != 'd') {
            const conversion c = parse(at);
            if (c.letter == '\0' || c.letter == 'p' || c.letter == 'n' || (c.letter == '%' && c.end - c.start != 2))
                return true;
            letter = c.letter;
            end = c.end;
        }
        carries_text = carries_text || letter == 's' || letter == 'c';
        at = end;
    }
    return false;
}

// Escapes the control characters of text[from, length), within room characters (what no
// longer fits is cut), and returns the new length. Rare: only text with a control character
// comes here.
std::uint32_t escape_from(char* text, std::uint32_t from, std::uint32_t length, std::uint32_t room)
{
    const std::uint32_t first = from + static_cast<std::uint32_t>(log_escape::plain_prefix(text + from, length - from));
    if (first == length) return length;
    char rest[log_message::MAX_LENGTH];
    std::memcpy(rest, text + first, length - first);
    return first + static_cast<std::uint32_t>(log_escape::copy(rest, length - first, text + first, room - first));
}

// The message as it grows at out, never past room characters (a NUL follows them).
struct message {
    char* out;
    std::uint32_t room;
    std::uint32_t length;

    std::uint32_t left() const { return room - length; }
    void put(const char* text, std::size_t count)
    {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(count, left()));
        std::memcpy(out + length, text, n);
        length += n;
    }
    void pad(int count)
    {
        const std::uint32_t n = std::min<std::uint32_t>(count > 0 ? static_cast<std::uint32_t>(count) : 0, left());
        std::memset(out + length, ' ', n);
        length += n;
    }
};

// A wide character as it travels through "...": wint_t where it is as wide as int, else int.
typedef std::conditional<(sizeof(std::wint_t) < sizeof(int)), int, std::wint_t>::type promoted_wint;

template <typename T>
void skip(va_list* args)
{
    (void)va_arg(*args, T);
}

void skip_integer(e_length length, bool is_signed, va_list* args)
{
    switch (length) {
    case length_l: return is_signed ? skip<long>(args) : skip<unsigned long>(args);
    case length_ll:
    case length_big_l: return is_signed ? skip<long long>(args) : skip<unsigned long long>(args);
    case length_j: return is_signed ? skip<std::intmax_t>(args) : skip<std::uintmax_t>(args);
    case length_z: return is_signed ? skip<std::make_signed<std::size_t>::type>(args) : skip<std::size_t>(args);
    case length_t: return is_signed ? skip<std::ptrdiff_t>(args) : skip<std::make_unsigned<std::ptrdiff_t>::type>(args);
    default: return is_signed ? skip<int>(args) : skip<unsigned int>(args);  // hh and h arrive as int
    }
}

// Steps over what the conversion took, each argument by the type it travels as.
void skip_arguments(const conversion& c, va_list* args)
{
    if (c.width_from_argument) skip<int>(args);
    if (c.precision_from_argument) skip<int>(args);
    switch (c.letter) {
    case '%': return;
    case 'n': return skip<void*>(args);
    case 'c': return c.length == length_l ? skip<promoted_wint>(args) : skip<int>(args);
    case 's': return c.length == length_l ? skip<const wchar_t*>(args) : skip<const char*>(args);
    case 'd':
    case 'i': return skip_integer(c.length, true, args);
    case 'o':
    case 'u':
    case 'x':
    case 'X': return skip_integer(c.length, false, args);
    default: return c.length == length_big_l ? skip<long double>(args) : skip<double>(args);
    }
}

// One conversion through the C library, on a copy of the arguments, then stepped over.
void put_conversion(message& m, const conversion& c, va_list* args)
{
    char text[conversion::MAX_LENGTH + 1];
    const std::size_t text_length = static_cast<std::size_t>(c.end - c.start);
    std::memcpy(text, c.start, text_length);
    text[text_length] = '\0';
    va_list copy;
    va_copy(copy, *args);
    const int printed = std::vsnprintf(m.out + m.length, m.left() + 1, text, copy);
    va_end(copy);
    skip_arguments(c, args);
    if (printed <= 0) return;
    const std::uint32_t from = m.length;
    m.length += std::min<std::uint32_t>(static_cast<std::uint32_t>(printed), m.left());
    if (c.letter == 's' || c.letter == 'c') m.length = escape_from(m.out, from, m.length, m.room);
}

// The pointer's digits, upper case, as many as a pointer has, padded with spaces to the
// width, as the Windows C library prints them; the messages put "0x" in front themselves.
void put_pointer(message& m, const conversion& c, va_list* args)
{
    static const char HEX[] = "0123456789ABCDEF";
    constexpr int DIGITS = static_cast<int>(2 * sizeof(void*));
    int width = c.width_from_argument ? va_arg(*args, int) : c.width;
    // A negative width is a '-' flag and the width.
    const bool left_aligned = c.left_aligned || width < 0;
    width = width == INT_MIN ? INT_MAX : width < 0 ? -width : width;
    if (c.precision_from_argument) skip<int>(args);
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
    char digits[DIGITS];
    for (int i = 0; i < DIGITS; ++i) digits[i] = HEX[(value >> (4 * (DIGITS - 1 - i))) & 0xF];
    if (!left_aligned) m.pad(width - DIGITS);
    m.put(digits, DIGITS);
    if (left_aligned) m.pad(width - DIGITS);
}

// The format one piece at a time: its own text as it is, %p and %n here, every other
// conversion through the C library, text arguments escaped.
std::uint32_t print_piecewise(char* out, std::uint32_t size, const char* format, va_list args)
{
    message m{out, size - 1, 0};
    va_list ap;
    va_copy(ap, args);
    for (const char* at = format; *at != '\0' && m.left() > 0;) {
        const char* next = *at == '%' ? at : std::strchr(at, '%');
        if (next != at) {
            const std::size_t count = next != nullptr ? static_cast<std::size_t>(next - at) : std::strlen(at);
            m.put(at, count);
            at += count;
            continue;
        }
        const conversion c = parse(at);
        if (c.letter == '\0') {
            m.put(at++, 1);  // not a conversion: its characters are text, as printf leaves them
            continue;
        }
        at = c.end;
        switch (c.letter) {
        case '%': skip_arguments(c, &ap); m.put("%", 1); break;
        case 'n': skip_arguments(c, &ap); break;  // writes nothing back
        case 'p': put_pointer(m, c, &ap); break;
        default: put_conversion(m, c, &ap); break;
        }
    }
    va_end(ap);
    out[m.length] = '\0';
    return m.length;
}

}  // namespace

std::uint32_t log_message::print(char* out, std::uint32_t size, const char* format, va_list args)
{
    size = std::min(size, MAX_LENGTH + 1);
    if (size == 0) return 0;
    bool carries_text = false;
    if (!needs_printing_piecewise(format, carries_text)) {
        va_list copy;
        va_copy(copy, args);
        const int printed = std::vsnprintf(out, size, format, copy);
        va_end(copy);
        if (printed >= 0) {
            const std::uint32_t length = std::min<std::uint32_t>(static_cast<std::uint32_t>(printed), size - 1);
            if (!carries_text || log_escape::plain_prefix(out, length) == length) return length;
            // A text argument brought a control character. Escaped here unless the format
            // holds one of its own, which only the piecewise print tells apart.
            const std::size_t format_length = std::strlen(format);
            if (log_escape::plain_prefix(format, format_length) == format_length) {
                const std::uint32_t escaped = escape_from(out, 0, length, size - 1);
                out[escaped] = '\0';
                return escaped;
            }
        }
        // Or a conversion the C library fails on (a wide character it cannot convert): it
        // prints nothing piecewise, and the rest of the message stays.
    }
    return print_piecewise(out, size, format, args);
}
