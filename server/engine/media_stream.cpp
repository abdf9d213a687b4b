/*
 * Keeps a copy of the stream's name; format and codec start null.
 */
#include "server/engine/media_stream.h"

media_stream::media_stream(const char* stream_name, i_log* log)
    : own_log(log), out_media_format(nullptr), out_audio_codec(nullptr), name(stream_name != nullptr ? stream_name : "")
{
}

media_stream::~media_stream() = default;
