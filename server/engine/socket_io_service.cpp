#include "server/engine/socket_io_service.h"

#include "server/engine/rtp_media_stream.h"

const net_socket* socket_io_service::socket_of(rtp_media_stream* stream) { return stream->get_socket(); }

void socket_io_service::deliver(rtp_media_stream* stream, const void* data, std::uint32_t length,
                                const socket_address* source)
{
    stream->datagram_received(data, length, source);
}

void socket_io_service::cut_off(rtp_media_stream* stream) { stream->io_service_destroyed(); }
