#pragma once

#include <cstdint>

#include "server/engine/e_media_type.h"
#include "server/engine/engine_api.h"

// What a stream carries: media type, channels, clock rate and RTP payload type.
class VARNEL_ENGINE_API media_format {
public:
    // encoding_name is kept as a pointer: pass a literal or text that outlives the format.
    media_format(e_media_type media_type, std::uint32_t channels, std::uint32_t clockrate,
                 std::uint8_t payload_type, const char* encoding_name = "");
    virtual ~media_format();

    e_media_type get_media_type() const { return media_type; }
    std::uint32_t get_channels() const { return channels; }
    std::uint32_t get_clockrate() const { return clockrate; }
    std::uint8_t get_payload_type() const { return payload_type; }
    const char* get_encoding_name() const { return encoding_name; }

    // The engine's static formats: 0 PCMU and 8 PCMA (8000 Hz, mono); null for any other
    // payload type. The name lookup ignores case ("pcmu", "PCMA"); null for unknown names.
    static const media_format* from_payload_type(std::uint8_t payload_type);
    static const media_format* from_encoding_name(const char* name);

private:
    e_media_type media_type;
    std::uint32_t channels;
    std::uint32_t clockrate;
    std::uint8_t payload_type;
    const char* encoding_name;
};
