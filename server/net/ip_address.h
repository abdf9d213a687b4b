#pragma once

#include <cstdint>
#include <string>

#include "server/net/net_api.h"

// An IPv4 or IPv6 address in numeric form. A text that is no numeric address (names are
// not resolved) gives an invalid address: sockets refuse it and every send to it yields 0.
class VARNEL_NET_API ip_address {
public:
    static constexpr std::uint32_t IPV4_LENGTH = 4;
    static constexpr std::uint32_t IPV6_LENGTH = 16;

    ip_address();  // invalid
    explicit ip_address(const char* text);  // "127.0.0.1", "::1", "0.0.0.0", "::"; null is invalid
    // Raw bytes in network order; any length but 4 or 16 gives an invalid address.
    ip_address(const std::uint8_t* bytes, std::uint32_t length);
    virtual ~ip_address();

    ip_address(const ip_address& other);
    ip_address& operator=(const ip_address& other);

    bool is_valid() const { return length != 0; }
    bool is_ipv4() const { return length == IPV4_LENGTH; }
    bool is_ipv6() const { return length == IPV6_LENGTH; }
    bool is_any() const;  // 0.0.0.0 or ::

    const std::uint8_t* get_bytes() const { return bytes; }  // network order
    std::uint32_t get_length() const { return length; }     // 4, 16, or 0 when invalid

    // Canonical text ("127.0.0.1", "::1"); "<invalid>" for an invalid address.
    std::string to_string() const;

    bool operator==(const ip_address& other) const;
    bool operator!=(const ip_address& other) const { return !(*this == other); }

private:
    std::uint8_t bytes[IPV6_LENGTH];
    std::uint32_t length;
};
