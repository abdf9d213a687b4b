#include "tools/voxsift/feature_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t BLOCK = 1 << 20;

}  // namespace

e_feature_format format_for_name(const std::string& name)
{
    const std::string ending = ".npy";
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return e_feature_format::npy;
    return e_feature_format::csv;
}

bool write_csv(std::FILE* out, const feature_table& t)
{
    std::vector<char> block(BLOCK);
    std::size_t used = 0;
    // The longest %.17g text is 24 characters ("-2.2250738585072014e-308"); a row needs
    // room for one value and its separator at a time.
    constexpr std::size_t ROOM = 32;
    for (std::size_t f = 0; f < t.frames; ++f) {
        const double* row = t.values.data() + f * t.features;
        for (unsigned int j = 0; j < t.features; ++j) {
            if (block.size() - used < ROOM) {
                if (std::fwrite(block.data(), 1, used, out) != used) return false;
                used = 0;
            }
            if (j != 0) block[used++] = ',';
            // The same text as printf's %.17g in the C locale, without its parsing of a format.
            const std::to_chars_result r =
                std::to_chars(block.data() + used, block.data() + block.size(), row[j], std::chars_format::general, 17);
            used = static_cast<std::size_t>(r.ptr - block.data());
        }
        if (block.size() - used < ROOM) {
            if (std::fwrite(block.data(), 1, used, out) != used) return false;
            used = 0;
        }
        block[used++] = '\n';
    }
    return std::fwrite(block.data(), 1, used, out) == used;
}

bool write_npy(std::FILE* out, const feature_table& t)
{
    // Magic, header length, a Python dict literal padded with spaces to a multiple of 64
    // bytes and ended by a newline, then the raw doubles.
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(t.frames) + ", " +
                         std::to_string(t.features) + "), }";
    const std::size_t prefix = 10;  // magic (6), version (2), header length (2)
    header.append((64 - (prefix + header.size() + 1) % 64) % 64, ' ');
    header += '\n';
    const unsigned char start[] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<unsigned char>(header.size()),
                                   static_cast<unsigned char>(header.size() >> 8)};
    if (std::fwrite(start, 1, sizeof start, out) != sizeof start) return false;
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;
    // Little-endian doubles whatever the machine, a block at a time.
    std::vector<unsigned char> block(BLOCK);
    const std::size_t per_block = BLOCK / 8;
    for (std::size_t at = 0; at < t.values.size(); at += per_block) {
        const std::size_t n = std::min(per_block, t.values.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, &t.values[at + i], sizeof bits);
            for (int b = 0; b < 8; ++b) block[i * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
        if (std::fwrite(block.data(), 1, n * 8, out) != n * 8) return false;
    }
    return true;
}
