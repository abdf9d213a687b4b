#include "server/engine/g711_codec.h"

#include <cstring>

g711_codec::g711_codec(std::uint8_t (*encode_sample)(std::int16_t), const std::int16_t* table)
    : encode_one(encode_sample), decode_table(table), decoded_words{}
{
    for (int code = 0; code < 256; ++code) {
        const auto bits = static_cast<std::uint16_t>(decode_table[code]);
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
        std::memcpy(&decoded_words[code], bytes, sizeof bytes);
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
    // Four samples joined in a register and stored as one eight-byte word; the rest one by
    // one. Joined through a small array instead, the four narrow stores and the wide load
    // after them defeat store forwarding wherever the compiler keeps the array in memory,
    // as GCC does at -O2: a packet then took six times as long.
    std::uint32_t i = 0;
    for (; i + 4 <= input_bytes; i += 4) {
        const std::uint64_t w0 = decoded_words[in[i]], w1 = decoded_words[in[i + 1]];
        const std::uint64_t w2 = decoded_words[in[i + 2]], w3 = decoded_words[in[i + 3]];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const std::uint64_t four = w0 << 48 | w1 << 32 | w2 << 16 | w3;
#else
        const std::uint64_t four = w0 | w1 << 16 | w2 << 32 | w3 << 48;
#endif
        std::memcpy(out + 2 * i, &four, sizeof four);
    }
    for (; i < input_bytes; ++i) std::memcpy(out + 2 * i, &decoded_words[in[i]], 2);
    return input_bytes * 2;
}
