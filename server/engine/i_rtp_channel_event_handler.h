#pragma once

#include "server/engine/engine_api.h"

class rtp_channel;
class rtp_packet;
class socket_address;

// Receives the RTP data packets that arrive on a channel, on the io service's thread.
class VARNEL_ENGINE_API i_rtp_channel_event_handler {
public:
    i_rtp_channel_event_handler();
    virtual ~i_rtp_channel_event_handler();

protected:
    virtual void rtp_data_packet_received(const rtp_channel* channel, const rtp_packet* packet,
                                          const socket_address* source) = 0;
};
