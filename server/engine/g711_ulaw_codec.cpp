#include "server/engine/g711_ulaw_codec.h"

namespace {

// Expansion of one code word: the code is sent inverted; its sign bit set means positive.
// In 14-bit units the magnitude is the middle of step 'mantissa' of the segment, less the
// bias of 33 that makes the segments line up on powers of two.
constexpr std::int16_t expand(std::uint8_t code)
{
    const int inverted = ~code & 0xff;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0f;
    const int step = 4 << (exponent + 1);
    const int magnitude = (0x80 << exponent) + step * mantissa + step / 2 - 4 * 33;
    return static_cast<std::int16_t>((code & 0x80) != 0 ? magnitude : -magnitude);
}

}  // namespace

// A class member so that it may use the base's protected table builder.
const g711_ulaw_codec::decode_table_type g711_ulaw_codec::code_table = make_decode_table(expand);

g711_ulaw_codec::g711_ulaw_codec() : g711_codec(&g711_ulaw_codec::encode_sample, code_table.data()) {}

g711_ulaw_codec::~g711_ulaw_codec() = default;

std::uint8_t g711_ulaw_codec::encode_sample(std::int16_t sample)
{
    // 14-bit magnitude (negative samples by their one's complement, so -1 codes as -0),
    // biased by 33 and clipped to the top of the last segment.
    const int magnitude = (sample < 0 ? (~sample) >> 2 : sample >> 2) + 33;
    const int biased = magnitude > 0x1fff ? 0x1fff : magnitude;
    int segment = 1;
    for (int rest = biased >> 6; rest != 0; rest >>= 1) ++segment;
    const int high = 8 - segment;
    const int low = 0x0f - ((biased >> segment) & 0x0f);
    const int code = (high << 4) | low | (sample >= 0 ? 0x80 : 0);
    return static_cast<std::uint8_t>(code);
}

std::int16_t g711_ulaw_codec::decode_sample(std::uint8_t code) { return code_table[code]; }
