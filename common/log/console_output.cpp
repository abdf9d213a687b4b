/*
 * Writes text to standard output through console_output_impl, which does the platform work. A
 * write does nothing when there is no valid output or the text is null. A coloured write sets its
 * colours, sends the text and restores, so the colours last for that text only.
 */
#include "common/log/console_output.h"

#include "common/log/console_output_impl.h"

namespace {

// Foreground attribute bits of each colour, all with intensity; the background bits
// are the same four bits shifted up.
std::uint16_t foreground_bits(e_console_color color)
{
    switch (color) {
    case color_red: return 0x0C;
    case color_green: return 0x0A;
    case color_yellow: return 0x0E;
    case color_blue: return 0x09;
    case color_magenta: return 0x0D;
    case color_cyan: return 0x0B;
    case color_white: return 0x0F;
    }
    // Reached by values outside the enumeration; no bits set means black.
    return 0;
}

}  // namespace

console_output::console_output() : impl(new console_output_impl) {}

console_output::~console_output() { delete impl; }

void console_output::write(const char* text)
{
    if (!impl->is_valid() || text == nullptr) return;
    impl->restore();
    impl->write_text(text);
}

void console_output::write(const char* text, e_console_color foreground)
{
    if (!impl->is_valid() || text == nullptr) return;
    impl->set_foreground(foreground_bits(foreground));
    impl->write_text(text);
    impl->restore();
}

void console_output::write(const char* text, e_console_color foreground, e_console_color background)
{
    if (!impl->is_valid() || text == nullptr) return;
    impl->set_foreground(foreground_bits(foreground));
    // Red is 0x0C as a foreground and becomes 0xC0 here, in bits 4 to 7.
    impl->set_background(static_cast<std::uint16_t>(foreground_bits(background) << 4));
    impl->write_text(text);
    impl->restore();
}
