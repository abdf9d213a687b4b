#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"

// Converts between 16-bit linear PCM (little-endian samples) and a coded form. Both
// operations return the bytes written, and 0 on failure (null pointers, an odd PCM input,
// or an output capacity too small for the whole result); they never write past the
// capacity and write nothing when they fail. Codecs here keep no state: one object may
// serve any number of streams and threads.
class VARNEL_ENGINE_API audio_codec {
public:
    audio_codec();
    virtual ~audio_codec();

    virtual std::uint32_t encode(const void* input, std::uint32_t input_bytes, void* output,
                                 std::uint32_t output_capacity) const = 0;
    virtual std::uint32_t decode(const void* input, std::uint32_t input_bytes, void* output,
                                 std::uint32_t output_capacity) const = 0;

    // The engine's static codecs: G.711 mu-law for payload type 0, A-law for 8; null else.
    static const audio_codec* from_payload_type(std::uint8_t payload_type);
};
