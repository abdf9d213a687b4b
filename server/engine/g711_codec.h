#pragma once

#include <array>
#include <cstdint>

#include "server/engine/audio_codec.h"
#include "server/engine/engine_api.h"

// What both G.711 laws share: one code byte per 16-bit little-endian sample, so decode
// needs twice the input in capacity and encode needs half (and an even input).
class VARNEL_ENGINE_API g711_codec : public audio_codec {
public:
    ~g711_codec() override;

    std::uint32_t encode(const void* input, std::uint32_t input_bytes, void* output,
                         std::uint32_t output_capacity) const override;
    std::uint32_t decode(const void* input, std::uint32_t input_bytes, void* output,
                         std::uint32_t output_capacity) const override;

protected:
    using decode_table_type = std::array<std::int16_t, 256>;

    // The 256 decoded samples of a law, built at compile time from its expansion rule.
    template <typename expand_rule>
    static constexpr decode_table_type make_decode_table(expand_rule expand)
    {
        decode_table_type table{};
        for (int code = 0; code < 256; ++code) table[code] = expand(static_cast<std::uint8_t>(code));
        return table;
    }

    // decode_table holds the 256 decoded samples and must outlive the codec.
    g711_codec(std::uint8_t (*encode_sample)(std::int16_t), const std::int16_t* decode_table);

private:
    std::uint8_t (*encode_one)(std::int16_t);
    const std::int16_t* decode_table;
    // Each code's sample as the host word whose bytes in memory are the sample's two
    // little-endian bytes: decode then stores words, whatever the host's byte order.
    std::uint16_t decoded_words[256];
};
