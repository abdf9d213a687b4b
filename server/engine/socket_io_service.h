#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"

class net_socket;
class rtp_media_stream;
class socket_address;
class socket_io_service_impl;

// Runs the receive side of its streams on one thread of its own, which the host starts and
// stops. Streams attach through their create and detach through their destroy, whether the
// thread runs or not. Destroy the streams before the service; the destructor stops the
// thread and cuts off any stream still attached (its destroy then has nothing to detach).
class VARNEL_ENGINE_API socket_io_service {
public:
    socket_io_service();
    virtual ~socket_io_service();

    socket_io_service(const socket_io_service&) = delete;
    socket_io_service& operator=(const socket_io_service&) = delete;

    // True when the thread runs (also when it already ran); false when it cannot start.
    bool start();
    // Ends the thread and waits for it; harmless when not running. Must not be called from
    // the service's own thread (from a packet handler), where it does nothing.
    void stop();
    bool is_running() const;

private:
    friend class rtp_media_stream;

    bool attach(rtp_media_stream* stream);
    void detach(rtp_media_stream* stream);

    // The thread's ways into a stream's non-public side.
    static const net_socket* socket_of(rtp_media_stream* stream);
    static void deliver(rtp_media_stream* stream, const void* data, std::uint32_t length,
                        const socket_address* source);
    static void cut_off(rtp_media_stream* stream);

    friend class socket_io_service_impl;

    socket_io_service_impl* impl;
};
