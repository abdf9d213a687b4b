#include "tools/voxsift/tool_stream.h"

#include "analysis/exports/voxsift.h"
#include "server/engine/rtp_media_stream.h"
#include "server/net/ip_address.h"
#include "server/net/socket_address.h"

tool_stream::~tool_stream()
{
    if (stream == nullptr) return;
    stream->destroy();
    delete stream;
}

bool tool_stream::open(const char* name, socket_io_service* service, const socket_address& local, std::string& why)
{
    stream = create_voxsift_stream(name, service);
    if (stream == nullptr) {
        why = "could not create the RTP stream";
        return false;
    }
    // The export binds any port of IPv4; the engine binds elsewhere only before create.
    stream->destroy();
    // "::" means every address of the machine, IPv4 ones included, as users expect of it.
    const ip_address& ip = local.get_address();
    stream->set_dual_stack(ip.is_ipv6() && ip.is_any());
    if (!stream->set_local_address(&local) || !stream->create(service)) {
        why = "could not bind a UDP socket to " + local.to_string();
        return false;
    }
    return true;
}
