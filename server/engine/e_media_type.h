#pragma once

enum e_media_type {
    media_type_audio = 0,
    media_type_video = 1,
};
