#include "tools/voxsift/feature_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/voxsift/side_by_side.h"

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

namespace {

// The longest %.17g text is 24 characters ("-2.2250738585072014e-308"): room for one value and its separator.
constexpr std::size_t VALUE_ROOM = 32;
// Rows one thread formats before the text is written.
constexpr std::size_t ROWS_PER_PIECE = 8192;

// The text of rows [first, last) appended to text.
void format_rows(const feature_table& t, std::size_t first, std::size_t last, std::string& text)
{
    text.resize(static_cast<std::size_t>(last - first) * (t.features * VALUE_ROOM + 1));
    char* at = text.data();
    char* const end = text.data() + text.size();
    for (std::size_t f = first; f < last; ++f) {
        const double* row = t.values.data() + f * t.features;
        for (unsigned int j = 0; j < t.features; ++j) {
            if (j != 0) *at++ = ',';
            // The same text as printf's %.17g in the C locale, without its parsing of a format.
            at = std::to_chars(at, end, row[j], std::chars_format::general, 17).ptr;
        }
        *at++ = '\n';
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
}

}  // namespace

bool write_csv(std::FILE* out, const feature_table& t, unsigned int threads)
{
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned int>(std::min<std::size_t>(threads, (t.frames + ROWS_PER_PIECE - 1) / ROWS_PER_PIECE));
    threads = std::max(threads, 1u);
    std::vector<std::string> pieces(threads);
    // A window of one piece per thread at a time, written in order: the text never has to be whole in memory.
    for (std::size_t window = 0; window < t.frames; window += ROWS_PER_PIECE * threads) {
        auto piece = [&](std::size_t k) {
            const std::size_t first = std::min(t.frames, window + k * ROWS_PER_PIECE);
            format_rows(t, first, std::min(t.frames, first + ROWS_PER_PIECE), pieces[k]);
        };
        run_side_by_side(threads, piece);
        for (const std::string& text : pieces)
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
    }
    return true;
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
