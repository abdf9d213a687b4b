/*
 * Expands a printf format into a bounded buffer, one conversion at a time. append copies plain
 * text itself and hands each '%' to parse, which rebuilds the conversion with its '*' values
 * filled in. The letter and length modifier then choose the type to fetch, and snprintf prints
 * that one value through the rebuilt text; %p, %% and %n are handled without snprintf. All steps
 * draw on one argument list through a pointer, so the '*' values must be taken before the value
 * they apply to. The helpers need end < size on entry and keep it so.
 */
#include "common/log/message_format.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

enum e_length { length_none, length_hh, length_h, length_l, length_ll, length_j, length_z, length_t, length_big_l };

// One conversion as the caller wrote it, with any '*' replaced by the value it took.
struct conversion {
    static constexpr std::size_t CAPACITY = 64;
    char text[CAPACITY];
    std::size_t length = 0;
    bool left_aligned = false;
    int width = -1;  // -1: none
    e_length size = length_none;
    char letter = '\0';

    bool add(char c)
    {
        // Keeps one place for the NUL: 63 characters fit, and the next add fails, which makes
        // parse reject the conversion.
        if (length + 1 >= CAPACITY) return false;
        text[length++] = c;
        text[length] = '\0';
        return true;
    }
    bool add_number(int value)
    {
        // Room for the longest 32-bit int, -2147483648, which is 11 characters, and the NUL.
        char digits[12];
        const int count = std::snprintf(digits, sizeof digits, "%d", value);
        for (int i = 0; i < count; ++i) {
            if (!add(digits[i])) return false;
        }
        return true;
    }
};

// A wide character as it travels through "...": wint_t where it is as wide as int, else int.
typedef std::conditional<(sizeof(std::wint_t) < sizeof(int)), int, std::wint_t>::type promoted_wint;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the conversion that starts at the '%' of `at`, taking the values of '*' from the
// arguments; returns where the text goes on, or null when it is no conversion printf knows.
const char* parse(const char* at, conversion& c, va_list* args)
{
    // Cannot fail, as the text is still empty; it also gives the text its first NUL.
    c.add(*at++);
    // The end of the format is tested first because strchr also finds the terminating NUL and
    // would take it for a flag.
    while (*at != '\0' && std::strchr("-+ #0'", *at) != nullptr) {
        if (*at == '-') c.left_aligned = true;
        if (!c.add(*at++)) return nullptr;
    }
    if (*at == '*') {
        int width = va_arg(*args, int);
        ++at;
        // A negative width is a '-' flag and the width.
        if (width < 0) {
            c.left_aligned = true;
            if (!c.add('-')) return nullptr;
            // The lowest int has no positive counterpart, so it becomes the highest one instead of
            // overflowing. An argument of -8 turns "%*d" into "%-8d".
            width = width == -2147483647 - 1 ? 2147483647 : -width;
        }
        c.width = width;
        if (!c.add_number(width)) return nullptr;
    } else if (is_digit(*at)) {
        c.width = 0;
        while (is_digit(*at)) {
            // Stops growing at nine digits so that the int cannot overflow: 99999999 may still
            // become 999999999, but no further. The text keeps all the digits; the number is read
            // only by put_pointer.
            if (c.width < 100000000) c.width = c.width * 10 + (*at - '0');
            if (!c.add(*at++)) return nullptr;
        }
    }
    if (*at == '.') {
        ++at;
        if (*at == '*') {
            ++at;
            // A negative precision counts as none.
            const int precision = va_arg(*args, int);
            if (precision >= 0 && !(c.add('.') && c.add_number(precision))) return nullptr;
        } else {
            // A '.' without digits is kept, since printf reads it as precision zero, not as no
            // precision.
            if (!c.add('.')) return nullptr;
            while (is_digit(*at)) {
                if (!c.add(*at++)) return nullptr;
            }
        }
    }
    struct modifier {
        const char* text;
        e_length size;
    };
    // "hh" must come before "h" and "ll" before "l": the first match wins, and "%lld" matched as
    // "l" would leave an 'l' where the conversion letter is expected.
    static const modifier MODIFIERS[] = {{"hh", length_hh}, {"h", length_h}, {"ll", length_ll}, {"l", length_l},
                                         {"q", length_ll},   {"j", length_j}, {"z", length_z},   {"t", length_t},
                                         {"L", length_big_l}};
    for (const modifier& m : MODIFIERS) {
        const std::size_t n = std::strlen(m.text);
        if (std::strncmp(at, m.text, n) == 0) {
            c.size = m.size;
            for (std::size_t i = 0; i < n; ++i) {
                if (!c.add(*at++)) return nullptr;
            }
            break;
        }
    }
    // A format that ends inside a conversion, such as "100%", is turned down here; the NUL needs
    // its own test because strchr would find it.
    if (*at == '\0' || std::strchr("diouxXcspnfFeEgGaA%", *at) == nullptr) return nullptr;
    c.letter = *at;
    if (!c.add(*at++)) return nullptr;
    return at;
}

// Prints through the conversion's own text, bounded by the space left.
template <class T>
void put(char* buffer, std::uint32_t size, std::uint32_t& end, const char* text, T value)
{
    // snprintf returns the length it wanted, not the length it stored. With size 10 and end 4,
    // five characters fit before the NUL: a result of 8 stores five, and end moves to 9, not 12.
    // An error or an empty result leaves end alone.
    const int printed = std::snprintf(buffer + end, size - end, text, value);
    if (printed <= 0) return;
    const std::uint32_t left = size - end - 1;
    end += static_cast<std::uint32_t>(printed) < left ? static_cast<std::uint32_t>(printed) : left;
}

// Takes a length because the text may be part of a longer string or, like the pointer digits, have
// no NUL. What does not fit is cut off.
void put_text(char* buffer, std::uint32_t size, std::uint32_t& end, const char* text, std::size_t length)
{
    const std::uint32_t left = size - end - 1;
    const std::uint32_t n = length < left ? static_cast<std::uint32_t>(length) : left;
    std::memcpy(buffer + end, text, n);
    end += n;
    buffer[end] = '\0';
}

// The type given to va_arg must match what the caller passed; a wrong size would misread this
// value and could shift the ones after it.
void put_signed(char* buffer, std::uint32_t size, std::uint32_t& end, const conversion& c, va_list* args)
{
    switch (c.size) {
    case length_l: return put(buffer, size, end, c.text, va_arg(*args, long));
    case length_ll:
    case length_big_l: return put(buffer, size, end, c.text, va_arg(*args, long long));
    case length_j: return put(buffer, size, end, c.text, va_arg(*args, std::intmax_t));
    case length_z: return put(buffer, size, end, c.text, va_arg(*args, std::make_signed<std::size_t>::type));
    case length_t: return put(buffer, size, end, c.text, va_arg(*args, std::ptrdiff_t));
    default: return put(buffer, size, end, c.text, va_arg(*args, int));  // hh and h arrive as int
    }
}

void put_unsigned(char* buffer, std::uint32_t size, std::uint32_t& end, const conversion& c, va_list* args)
{
    switch (c.size) {
    case length_l: return put(buffer, size, end, c.text, va_arg(*args, unsigned long));
    case length_ll:
    case length_big_l: return put(buffer, size, end, c.text, va_arg(*args, unsigned long long));
    case length_j: return put(buffer, size, end, c.text, va_arg(*args, std::uintmax_t));
    case length_z: return put(buffer, size, end, c.text, va_arg(*args, std::size_t));
    case length_t: return put(buffer, size, end, c.text, va_arg(*args, std::make_unsigned<std::ptrdiff_t>::type));
    // The 'h' or 'hh' stays in the conversion's text, so snprintf does the narrowing: "%hhu" with
    // 300 prints 44.
    default: return put(buffer, size, end, c.text, va_arg(*args, unsigned int));
    }
}

// The pointer's digits, upper case, as many as the pointer has, aligned in the width
// the conversion asks for.
void put_pointer(char* buffer, std::uint32_t size, std::uint32_t& end, const conversion& c, va_list* args)
{
    static const char HEX[] = "0123456789ABCDEF";
    constexpr int DIGITS = static_cast<int>(2 * sizeof(void*));
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
    char digits[DIGITS];
    // Takes the highest four bits first: with 8 digits the shifts run from 28 down to 0, and
    // 0x1A2B becomes 00001A2B.
    for (int i = 0; i < DIGITS; ++i) digits[i] = HEX[(value >> (4 * (DIGITS - 1 - i))) & 0xF];
    // Width 20 with 16 digits gives 4 spaces, width 5 gives none. Precision and the flags other
    // than '-' have no effect on a pointer.
    const int pad = c.width > DIGITS ? c.width - DIGITS : 0;
    if (!c.left_aligned) {
        for (int i = 0; i < pad; ++i) put_text(buffer, size, end, " ", 1);
    }
    put_text(buffer, size, end, digits, DIGITS);
    if (c.left_aligned) {
        for (int i = 0; i < pad; ++i) put_text(buffer, size, end, " ", 1);
    }
}

}  // namespace

void message_format::append(char* buffer, std::uint32_t size, std::uint32_t& end, const char* format, va_list args)
{
    // Without room for one character and the NUL, the buffer is left untouched; this also covers
    // size 0.
    if (end + 1 >= size) return;
    va_list ap;
    // The copy can be passed on by address. Where va_list is an array type, the parameter itself
    // is only a pointer, and &args would have the wrong type.
    va_copy(ap, args);
    const char* at = format;
    while (*at != '\0' && end + 1 < size) {
        if (*at != '%') {
            const char* next = std::strchr(at, '%');
            const std::size_t length = next != nullptr ? static_cast<std::size_t>(next - at) : std::strlen(at);
            put_text(buffer, size, end, at, length);
            // Moves past the whole run even if it was cut; the buffer is then full and the loop
            // ends.
            at += length;
            continue;
        }
        conversion c;
        const char* after = parse(at, c, &ap);
        if (after == nullptr) {
            // Not a conversion: its characters are text, as printf leaves them.
            put_text(buffer, size, end, at, 1);
            // Only the '%' is passed over; the following round copies the rest as plain text.
            ++at;
            continue;
        }
        at = after;
        switch (c.letter) {
        // Flags and width are dropped: "%5%" prints a single '%'.
        case '%': put_text(buffer, size, end, "%", 1); break;
        case 'd':
        case 'i': put_signed(buffer, size, end, c, &ap); break;
        case 'o':
        case 'u':
        case 'x':
        case 'X': put_unsigned(buffer, size, end, c, &ap); break;
        case 'c':
            if (c.size == length_l)
                put(buffer, size, end, c.text, va_arg(ap, promoted_wint));
            else
                put(buffer, size, end, c.text, va_arg(ap, int));
            break;
        case 's':
            if (c.size == length_l)
                put(buffer, size, end, c.text, va_arg(ap, const wchar_t*));
            else
                put(buffer, size, end, c.text, va_arg(ap, const char*));
            break;
        case 'p': put_pointer(buffer, size, end, c, &ap); break;
        // The pointer is still taken from the list, so that later conversions get their own
        // arguments.
        case 'n': (void)va_arg(ap, void*); break;  // writes nothing back: a log has no business there
        // Only the floating-point letters get here, as parse lets no unknown letter through. A
        // float arrives as double.
        default:
            if (c.size == length_big_l)
                put(buffer, size, end, c.text, va_arg(ap, long double));
            else
                put(buffer, size, end, c.text, va_arg(ap, double));
            break;
        }
    }
    // Terminates the text even when the format was empty or the last conversion printed nothing.
    buffer[end] = '\0';
    va_end(ap);
}
