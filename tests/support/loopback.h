#pragma once

#include <cstdint>

#include "server/net/ip_address.h"
#include "server/net/socket_address.h"

// An address on the loopback interface; port 0 lets the system pick one.
inline socket_address loopback(const char* ip = "127.0.0.1", std::uint16_t port = 0)
{
    const ip_address address(ip);
    return socket_address(&address, port);
}
