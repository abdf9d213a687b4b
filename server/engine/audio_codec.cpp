/*
 * Maps RTP payload types to two shared codec objects with static lifetime, which is why callers
 * get plain pointers and must not delete them.
 */
#include "server/engine/audio_codec.h"

#include "server/engine/g711_alaw_codec.h"
#include "server/engine/g711_ulaw_codec.h"

namespace {

const g711_ulaw_codec ulaw_codec;
const g711_alaw_codec alaw_codec;

}  // namespace

audio_codec::audio_codec() = default;

audio_codec::~audio_codec() = default;

const audio_codec* audio_codec::from_payload_type(std::uint8_t payload_type)
{
    switch (payload_type) {
    case 0: return &ulaw_codec;
    case 8: return &alaw_codec;
    default: return nullptr;
    }
}
