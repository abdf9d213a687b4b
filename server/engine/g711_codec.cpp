#include "server/engine/g711_codec.h"

#include <cstring>

g711_codec::g711_codec(std::uint8_t (*encode_sample)(std::int16_t), const std::int16_t* table)
    : encode_one(encode_sample), decode_table(table), decoded_bytes{}
{
    for (int code = 0; code < 256; ++code) {
        const auto bits = static_cast<std::uint16_t>(decode_table[code]);
        decoded_bytes[code][0] = static_cast<std::uint8_t>(bits);
        decoded_bytes[code][1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

g711_codec::~g711_codec() = default;

std::uint32_t g711_codec::encode(const void* input, std::uint32_t input_bytes, void* output,
                                 std::uint32_t output_capacity) const
{
    if (input == nullptr || output == nullptr || input_bytes % 2 != 0) return 0;
    const std::uint32_t samples = input_bytes / 2;
    if (samples > output_capacity) return 0;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(input);
    std::uint8_t* out = static_cast<std::uint8_t*>(output);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const std::uint16_t bits = static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        out[i] = encode_one(static_cast<std::int16_t>(bits));
    }
    return samples;
}

std::uint32_t g711_codec::decode(const void* input, std::uint32_t input_bytes, void* output,
                                 std::uint32_t output_capacity) const
{
    if (input == nullptr || output == nullptr) return 0;
    if (input_bytes > output_capacity / 2) return 0;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(input);
    std::uint8_t* out = static_cast<std::uint8_t*>(output);
    // Four samples gathered into one eight-byte store; the rest one by one.
    std::uint32_t i = 0;
    for (; i + 4 <= input_bytes; i += 4) {
        std::uint8_t four[8];
        for (std::uint32_t k = 0; k < 4; ++k) std::memcpy(four + 2 * k, decoded_bytes[in[i + k]], 2);
        std::memcpy(out + 2 * i, four, sizeof four);
    }
    for (; i < input_bytes; ++i) std::memcpy(out + 2 * i, decoded_bytes[in[i]], 2);
    return input_bytes * 2;
}
