#pragma once

#include <cstdint>

// A fixed 32-bit type: the host may pass any 32-bit value.
enum e_media_type : std::int32_t {
    media_type_audio = 0,
    media_type_video = 1,
};
