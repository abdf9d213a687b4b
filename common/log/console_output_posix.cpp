#include "common/log/console_output_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ANSI colour index of the red, green and blue attribute bits (the order is reversed).
unsigned ansi_index(std::uint16_t bits)
{
    return ((bits & 0x4) ? 1u : 0u) | ((bits & 0x2) ? 2u : 0u) | ((bits & 0x1) ? 4u : 0u);
}

void write_all(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // nothing sensible to do with a broken console
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace

console_output_impl::console_output_impl() : console(-1), colours(false), changed(false)
{
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;  // closed: every write is a no-op
    console = STDOUT_FILENO;
    // A terminal's own colours cannot be read; its default colours stand for them.
    // Redirected output and users who ask for it (NO_COLOR) get plain text.
    colours = ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
}

console_output_impl::~console_output_impl() { console = -1; }

bool console_output_impl::is_valid() const { return console != -1; }

void console_output_impl::set_foreground(std::uint16_t bits)
{
    if (!colours) return;
    char code[16];
    const int length = std::snprintf(code, sizeof code, "\x1b[%um", ((bits & 0x8) ? 90u : 30u) + ansi_index(bits));
    write_all(static_cast<int>(console), code, static_cast<std::size_t>(length));
    changed = true;
}

void console_output_impl::set_background(std::uint16_t bits)
{
    if (!colours) return;
    const std::uint16_t layer = static_cast<std::uint16_t>(bits >> 4);
    char code[16];
    const int length =
        std::snprintf(code, sizeof code, "\x1b[%um", ((layer & 0x8) ? 100u : 40u) + ansi_index(layer));
    write_all(static_cast<int>(console), code, static_cast<std::size_t>(length));
    changed = true;
}

void console_output_impl::restore()
{
    if (!colours || !changed) return;
    static const char reset[] = "\x1b[0m";
    write_all(static_cast<int>(console), reset, sizeof reset - 1);
    changed = false;
}

void console_output_impl::write_text(const char* text)
{
    // Text the host printed through stdio comes out before ours.
    std::fflush(stdout);
    write_all(static_cast<int>(console), text, std::strlen(text));
}
