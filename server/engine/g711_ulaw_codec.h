#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"
#include "server/engine/g711_codec.h"

// G.711 mu-law (PCMU, RTP payload type 0), bit-exact to ITU-T G.711 as its reference
// software (ITU-T G.191) applies it to 16-bit samples.
class VARNEL_ENGINE_API g711_ulaw_codec : public g711_codec {
public:
    g711_ulaw_codec();
    ~g711_ulaw_codec() override;

    static std::uint8_t encode_sample(std::int16_t sample);
    static std::int16_t decode_sample(std::uint8_t code);

private:
    static const decode_table_type code_table;
};
