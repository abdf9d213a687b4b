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

    // Why parse refused a text, in the order it is checked.
    enum class parse_failure {
        none,
        not_address_and_port,   // no colon, no host, brackets unclosed or around IPv4
        ipv6_without_brackets,  // more than one colon and no brackets
        bad_port,               // not decimal digits from 0 to 65535
        bad_address,            // a name or some other text that is no numeric address
        unknown_name,           // a name the system's resolver does not know (address_resolver)
    };
    // As above, with the reason in *why (none when parsed) unless why is null.
    static bool parse(const char* text, socket_address* out, parse_failure* why);

    // The host and port of such a text, without checking the host: "[::1]:5004" gives "::1"
    // and bracketed true. False, with the reason in *why unless why is null, for a text of
    // another shape or a bad port.
    static bool split(const char* text, std::string& host, std::uint16_t& port, bool& bracketed, parse_failure* why);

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
