/*
 * Drives a Windows console through its attribute word. The constructor takes the standard output
 * handle and, if it is a console, saves the attributes it finds. The two setters each replace four
 * bits of the current word, and restore puts the saved word back. For other output colours stays
 * false, so the colour methods return at once.
 */
#include "common/log/console_output_impl.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HANDLE as_handle(std::intptr_t console) { return reinterpret_cast<HANDLE>(console); }

const std::intptr_t INVALID_CONSOLE = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

void set_attributes(HANDLE console, WORD attributes) { SetConsoleTextAttribute(console, attributes); }

// Falls back to the given attributes when the console cannot be asked.
WORD current_attributes(HANDLE console, WORD otherwise)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(console, &info) ? info.wAttributes : otherwise;
}

}  // namespace

console_output_impl::console_output_impl() : console(INVALID_CONSOLE), colours(false), changed(false)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE) return;
    console = reinterpret_cast<std::intptr_t>(output);
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Output that is no console (a file, a pipe) takes the text without colours.
    colours = GetConsoleScreenBufferInfo(output, &info) != 0;
    saved = colours ? info.wAttributes : 0;
}

console_output_impl::~console_output_impl() { console = INVALID_CONSOLE; }

bool console_output_impl::is_valid() const { return console != INVALID_CONSOLE; }

void console_output_impl::set_foreground(std::uint16_t bits)
{
    if (!colours) return;
    const WORD now = current_attributes(as_handle(console), saved);
    // Only the low four bits change: 0x0017 with bits 0x000C becomes 0x001C.
    set_attributes(as_handle(console), static_cast<WORD>((now & 0xFFF0) | (bits & 0x000F)));
    changed = true;
}

void console_output_impl::set_background(std::uint16_t bits)
{
    if (!colours) return;
    const WORD now = current_attributes(as_handle(console), saved);
    set_attributes(as_handle(console), static_cast<WORD>((now & 0xFF0F) | (bits & 0x00F0)));
    changed = true;
}

// Plain text always goes out in the colours of construction time.
void console_output_impl::restore()
{
    // The changed flag is not tested here, so attributes that other code in the process has set
    // are undone too.
    if (!colours) return;
    set_attributes(as_handle(console), saved);
    changed = false;
}

void console_output_impl::write_text(const char* text)
{
    // Text still buffered in stdio goes out first, because the calls below bypass that buffer.
    std::fflush(stdout);
    const DWORD length = static_cast<DWORD>(std::strlen(text));
    DWORD written = 0;
    if (colours)
        WriteConsoleA(as_handle(console), text, length, &written, nullptr);
    else
        WriteFile(as_handle(console), text, length, &written, nullptr);
}
