/*
 * Looks up two static G.711 formats by payload type or by encoding name. Both routes return
 * pointers to the same objects, so results can be compared by address.
 */
#include "server/engine/media_format.h"

#include <initializer_list>


namespace {

// ASCII only: encoding names are plain letters and digits.
bool same_name(const char* a, const char* b)
{
    // The strings advance in step and stop at the first difference, so neither is read past its
    // end: "PCM" against "PCMU" fails on the terminator versus 'U'.
    for (;; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

const media_format pcmu_format(media_type_audio, 1, 8000, 0, "PCMU");
const media_format pcma_format(media_type_audio, 1, 8000, 8, "PCMA");

}  // namespace

// A null name is stored as "", so get_encoding_name() never returns null for such a format.
media_format::media_format(e_media_type type, std::uint32_t channel_count, std::uint32_t rate, std::uint8_t pt,
                           const char* name)
    : media_type(type), channels(channel_count), clockrate(rate), payload_type(pt), encoding_name(name ? name : "")
{
}

media_format::~media_format() = default;

const media_format* media_format::from_payload_type(std::uint8_t pt)
{
    switch (pt) {
    case 0: return &pcmu_format;
    case 8: return &pcma_format;
    default: return nullptr;
    }
}

const media_format* media_format::from_encoding_name(const char* name)
{
    if (name == nullptr) return nullptr;
    for (const media_format* format : {&pcmu_format, &pcma_format}) {
        if (same_name(name, format->get_encoding_name())) return format;
    }
    return nullptr;
}
