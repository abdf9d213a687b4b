#pragma once

#include "server/engine/engine_api.h"

class net_socket;

// The RTP channel a packet arrived on: the stream's socket.
class VARNEL_ENGINE_API rtp_channel {
public:
    explicit rtp_channel(const net_socket* socket);
    virtual ~rtp_channel();

    const net_socket* get_socket() const { return socket; }

private:
    const net_socket* socket;
};
