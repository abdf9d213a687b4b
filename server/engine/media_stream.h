#pragma once

#include <string>

#include "server/engine/engine_api.h"

class audio_codec;
class i_log;
class media_format;

// What every stream of the engine has: a name, the log it reports to, and the format and
// codec of its sending side.
class VARNEL_ENGINE_API media_stream {
public:
    media_stream(const char* name, i_log* log);  // null name is kept as ""
    virtual ~media_stream();

    media_stream(const media_stream&) = delete;
    media_stream& operator=(const media_stream&) = delete;

    const char* get_name() const { return name.c_str(); }

    // The host sets these before traffic starts; null clears. They are plain pointers read
    // without a lock by derived classes, so changing them beside a running send races.
    void set_out_media_format(const media_format* format) { out_media_format = format; }
    void set_out_audio_codec(const audio_codec* codec) { out_audio_codec = codec; }

protected:
    // The stream's own log, given at construction (may be null).
    i_log* own_log;
    const media_format* out_media_format;
    const audio_codec* out_audio_codec;

private:
    std::string name;
};
