#include "analysis/kit/call_stream.h"

#include "analysis/exports/voxsift.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

call_stream::~call_stream()
{
    if (stream == nullptr) return;
    stream->destroy();
    delete stream;
}

std::string call_stream::bind_reason()
{
    switch (net_socket::last_bind_failure()) {
    case net_socket::e_bind_failure::address_in_use: return ": address in use";
    case net_socket::e_bind_failure::address_not_available: return ": not an address of this machine";
    case net_socket::e_bind_failure::access_denied: return ": permission denied";
    default: return "";
    }
}

bool call_stream::open(const char* name, socket_io_service* service, const socket_address& local, std::string& why)
{
    // The export binds where the service says, so the stream is made once, at its address.
    // "::" means every address of the machine, IPv4 ones included, as users expect of it.
    const ip_address& ip = local.get_address();
    service->set_default_local_address(&local, ip.is_ipv6() && ip.is_any());
    stream = create_voxsift_stream(name, service);
    if (stream == nullptr) {
        // Binding is what fails there, short of memory for the stream; the socket was bound
        // on this thread, which keeps the reason.
        why = "could not bind a UDP socket to " + local.to_string() + bind_reason();
        return false;
    }
    return true;
}
