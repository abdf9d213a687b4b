/*
 * Checks a WAV file's structure while reading it. read compares the RIFF header with the file's
 * size, then walks the chunks from offset 12, testing each length before the bytes are used. A
 * failed check returns a new result from refused, so fields read earlier are dropped.
 */
#include "tests/support/wav_parts.h"

#include <cstdint>

namespace {

// Reads from the highest byte down, so 40 1F gives 0x1F40 = 8000. The caller makes sure the bytes
// exist.
std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

bool id_is(const std::vector<unsigned char>& b, std::size_t at, const char* id)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4)) == id;
}

wav_parts refused(const std::string& why)
{
    wav_parts p;
    p.problem = why;
    return p;
}

}  // namespace

wav_parts wav_parts::read(const std::vector<unsigned char>& file)
{
    // The length is tested first because id_is does not check its range.
    if (file.size() < 12 || !id_is(file, 0, "RIFF") || !id_is(file, 8, "WAVE")) return refused("not RIFF WAVE");
    if (le(file, 4, 4) != file.size() - 8) return refused("RIFF size is not the file size");
    wav_parts p;
    bool have_format = false;
    for (std::size_t at = 12; at < file.size();) {
        if (file.size() - at < 8) return refused("chunk header cut short");
        const std::size_t size = le(file, at + 4, 4);
        const std::size_t body = at + 8;
        // Compared with the bytes left rather than by adding, so a huge size cannot wrap; the
        // header check above keeps the subtraction from going below zero.
        if (size > file.size() - body) return refused("chunk past the end");
        if (id_is(file, at, "fmt ")) {
            if (size < 16) return refused("format chunk too small");
            p.tag = le(file, body, 2);
            p.channels = le(file, body + 2, 2);
            p.rate = le(file, body + 4, 4);
            p.byte_rate = le(file, body + 8, 4);
            p.block_align = le(file, body + 12, 2);
            p.bits = le(file, body + 14, 2);
            have_format = true;
        } else if (id_is(file, at, "data")) {
            if (!have_format) return refused("data before the format chunk");
            p.data.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                          file.begin() + static_cast<std::ptrdiff_t>(body + size));
            p.ok = true;
        }
        // Chunks start at even offsets, so a size of 5 moves on by 6. With the pad byte missing,
        // this lands one past the end.
        at = body + size + (size & 1);
        if (at > file.size()) return refused("pad byte missing");
    }
    if (!p.ok) return refused("no data chunk");
    return p;
}
