#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/exports/voxsift.h"
#include "common/log/global_log.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/capturing_log.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

// What the stream export tests of every platform share.
// Generous: a loaded machine delivers loopback datagrams in far less.
inline constexpr std::uint32_t WAIT_MS = 5000;

// Streams belong to the host, which releases them through the engine.
struct stream_release {
    void operator()(rtp_media_stream* stream) const
    {
        stream->destroy();
        delete stream;
    }
};
using owned_stream = std::unique_ptr<rtp_media_stream, stream_release>;

inline std::string with_stream(const char* operation, const rtp_media_stream* stream, const char* name)
{
    char text[256];
    std::snprintf(text, sizeof text, "voxsift_engine.%s -- ptr = 0x%p, name = '%s'", operation,
                  static_cast<const void*>(stream), name);
    return text;
}

inline void set_outgoing(rtp_media_stream* stream, std::uint8_t payload_type)
{
    stream->set_out_media_format(media_format::from_payload_type(payload_type));
    stream->set_out_audio_codec(audio_codec::from_payload_type(payload_type));
}

// Waits until buffer 0 of a collecting stream holds the bytes wanted (the read does not
// clear while the buffer still collects).
inline bool wait_collected(rtp_media_stream* stream, std::uint32_t bytes)
{
    return wait_until([&] { return voxsift_stream_get_collected(stream, 0) >= bytes; },
                      std::chrono::milliseconds(WAIT_MS));
}

class stream_exports : public ::testing::Test {
protected:
    owned_stream create(const char* name = "call-1")
    {
        return owned_stream(create_voxsift_stream(name, &service));
    }

    capturing_log log;
    installed_log installed{&log, 7};
    socket_io_service service;
};

// Two streams made by the export, on one running io service, and a socket of the test's own.
class ping_over_loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        pinger.reset(create_voxsift_stream("pinger", &service));
        receiver.reset(create_voxsift_stream("receiver", &service));
        ASSERT_NE(pinger, nullptr);
        ASSERT_NE(receiver, nullptr);
        const socket_address local = loopback();
        ASSERT_TRUE(peer.bind(&local));
    }
    void TearDown() override
    {
        pinger.reset();
        receiver.reset();
        service.stop();
    }

    capturing_log log;
    installed_log installed{&log, 7};
    socket_io_service service;
    owned_stream pinger;
    owned_stream receiver;
    net_socket peer;
};

