#pragma once

#include <cstdint>

// The platform side of console_output, defined in console_output_<platform>.cpp.
// Internal to the common library. Attribute bits are those of a console attribute
// word: bit 0 blue, 1 green, 2 red, 3 intensity; the background the same four bits up.
class console_output_impl {
public:
    console_output_impl();   // takes standard output and what it shows now
    virtual ~console_output_impl();  // forgets the handle; it belongs to the process

    console_output_impl(const console_output_impl&) = delete;
    console_output_impl& operator=(const console_output_impl&) = delete;

    bool is_valid() const;
    void set_foreground(std::uint16_t bits);  // low four bits; the background stays
    void set_background(std::uint16_t bits);  // bits 4 to 7; the foreground stays
    void restore();                           // the colours of construction time
    void write_text(const char* text);

private:
    std::intptr_t console;           // -1 when there is no usable output
    bool colours;                    // whether colour changes reach the output at all
    bool changed;                    // colours differ from those of construction time
    [[maybe_unused]] std::uint16_t saved = 0;  // a console's attributes at construction (Windows only)
};
