#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "server/net/ip_address.h"
#include "server/net/socket_address.h"

// The conversion between socket_address and the system's sockaddr_in and sockaddr_in6,
// which BSD sockets and Winsock lay out and name alike: written once here, and taken by each
// net_socket_<platform>.cpp with the structures and family numbers of its own headers. The
// port goes in network byte order byte by byte, so no call of the system is needed.
// Internal to the network library.
template <typename storage_type, typename v4_type, typename v6_type, int inet, int inet6>
class native_address {
public:
    // Fills storage from a valid address; returns the length of the structure filled.
    static std::uint32_t to_native(const socket_address& address, storage_type& storage)
    {
        std::memset(&storage, 0, sizeof(storage));
        const ip_address& ip = address.get_address();
        if (ip.is_ipv4()) {
            v4_type* v4 = reinterpret_cast<v4_type*>(&storage);
            v4->sin_family = static_cast<decltype(v4->sin_family)>(inet);
            put_port(&v4->sin_port, address.get_port());
            std::memcpy(&v4->sin_addr, ip.get_bytes(), ip_address::IPV4_LENGTH);
            return sizeof(v4_type);
        }
        v6_type* v6 = reinterpret_cast<v6_type*>(&storage);
        v6->sin6_family = static_cast<decltype(v6->sin6_family)>(inet6);
        put_port(&v6->sin6_port, address.get_port());
        std::memcpy(&v6->sin6_addr, ip.get_bytes(), ip_address::IPV6_LENGTH);
        return sizeof(v6_type);
    }

    // An invalid address for any family but the two.
    static socket_address from_native(const storage_type& storage)
    {
        if (storage.ss_family == inet) {
            const v4_type* v4 = reinterpret_cast<const v4_type*>(&storage);
            const ip_address ip(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), ip_address::IPV4_LENGTH);
            return socket_address(&ip, get_port(&v4->sin_port));
        }
        if (storage.ss_family == inet6) {
            const v6_type* v6 = reinterpret_cast<const v6_type*>(&storage);
            const ip_address ip(reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr), ip_address::IPV6_LENGTH);
            return socket_address(&ip, get_port(&v6->sin6_port));
        }
        return socket_address();
    }

    // The IPv4 and IPv6 addresses of a getaddrinfo list (addrinfo on both systems), in its order.
    template <typename info_type>
    static void append_addresses(const info_type* list, std::vector<ip_address>& found)
    {
        for (const info_type* entry = list; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof(storage_type)) continue;
            storage_type storage;
            std::memset(&storage, 0, sizeof(storage));
            std::memcpy(&storage, entry->ai_addr, entry->ai_addrlen);
            const socket_address address = from_native(storage);
            if (address.is_valid()) found.push_back(address.get_address());
        }
    }

private:
    static_assert(sizeof(v4_type::sin_port) == 2 && sizeof(v6_type::sin6_port) == 2, "16-bit ports");

    static void put_port(void* field, std::uint16_t port)
    {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port & 0xFF)};
        std::memcpy(field, bytes, sizeof(bytes));
    }
    static std::uint16_t get_port(const void* field)
    {
        std::uint8_t bytes[2];
        std::memcpy(bytes, field, sizeof(bytes));
        return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
};
