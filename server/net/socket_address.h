#pragma once

#include <cstdint>
#include <string>

#include "server/net/ip_address.h"
#include "server/net/net_api.h"

// An IP address and a UDP port. Invalid when its address is (or was given as null).
class VARNEL_NET_API socket_address {
public:
    socket_address();  // invalid, port 0
    socket_address(const ip_address* address, std::uint16_t port);  // copies the address
    virtual ~socket_address();

    socket_address(const socket_address& other);
    socket_address& operator=(const socket_address& other);

    // "127.0.0.1:5004" or "[::1]:5004" into *out; false (out untouched) for anything else,
    // including a port outside 0..65535, a missing port or a name instead of an address.
    static bool parse(const char* text, socket_address* out);

    bool is_valid() const { return address.is_valid(); }
    const ip_address& get_address() const { return address; }
    std::uint16_t get_port() const { return port; }

    // "127.0.0.1:5004", "[::1]:5004"; "<invalid>:5004" for an invalid address.
    std::string to_string() const;

    bool operator==(const socket_address& other) const;
    bool operator!=(const socket_address& other) const { return !(*this == other); }

private:
    ip_address address;
    std::uint16_t port;
};
