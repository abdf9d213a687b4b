/*
 * Converts addresses between text and bytes with the Winsock functions inet_pton and inet_ntop.
 */
#include "server/net/ip_address_impl.h"

#include <winsock2.h>
#include <ws2tcpip.h>

static_assert(ip_address_impl::TEXT_SIZE >= INET6_ADDRSTRLEN, "room for the longest address text");

// Both conversions work without WSAStartup.
bool ip_address_impl::parse(const char* text, bool ipv6, std::uint8_t* bytes)
{
    // Only 1 means success: malformed text gives 0 and an unsupported family -1.
    return inet_pton(ipv6 ? AF_INET6 : AF_INET, text, bytes) == 1;
}

bool ip_address_impl::format(const std::uint8_t* bytes, bool ipv6, char* text, std::size_t size)
{
    return inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, text, size) != nullptr;
}
