#include "server/engine/g711_alaw_codec.h"

namespace {

// Expansion of one code word: even bits are inverted on the line (xor 0x55); the sign bit
// set means positive. The magnitude is the middle of the step, in 16-bit units.
constexpr std::int16_t expand(std::uint8_t code)
{
    const int bits = (code ^ 0x55) & 0x7f;
    const int exponent = bits >> 4;
    int mantissa = bits & 0x0f;
    if (exponent > 0) mantissa += 16;
    mantissa = (mantissa << 4) + 8;
    if (exponent > 1) mantissa <<= (exponent - 1);
    return static_cast<std::int16_t>((code & 0x80) != 0 ? mantissa : -mantissa);
}

}  // namespace

// A class member so that it may use the base's protected table builder.
const g711_alaw_codec::decode_table_type g711_alaw_codec::code_table = make_decode_table(expand);

g711_alaw_codec::g711_alaw_codec() : g711_codec(&g711_alaw_codec::encode_sample, code_table.data()) {}

g711_alaw_codec::~g711_alaw_codec() = default;

std::uint8_t g711_alaw_codec::encode_sample(std::int16_t sample)
{
    // 12-bit magnitude (negative samples by their one's complement); segments above the
    // first two halve the resolution each time.
    int index = sample < 0 ? (~sample) >> 4 : sample >> 4;
    if (index > 15) {
        int exponent = 1;
        while (index > 16 + 15) {
            index >>= 1;
            ++exponent;
        }
        index -= 16;
        index += exponent << 4;
    }
    if (sample >= 0) index |= 0x80;
    return static_cast<std::uint8_t>(index ^ 0x55);
}

std::int16_t g711_alaw_codec::decode_sample(std::uint8_t code) { return code_table[code]; }
