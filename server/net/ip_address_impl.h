#pragma once

#include <cstddef>
#include <cstdint>

// The system's address text conversion behind ip_address, defined in
// ip_address_<platform>.cpp. Only the plain numeric forms: no names, no scope suffix,
// no shortened IPv4 forms such as "127.1". Internal to the network library.
class ip_address_impl {
public:
    // Fills 4 or 16 bytes in network order; false when the text is no address of that family.
    static bool parse(const char* text, bool ipv6, std::uint8_t* bytes);
    // Canonical text into a buffer of at least TEXT_SIZE characters.
    static bool format(const std::uint8_t* bytes, bool ipv6, char* text, std::size_t size);

    static constexpr std::size_t TEXT_SIZE = 96;
};
