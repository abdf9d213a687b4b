#include "server/net/ip_address.h"

#include <cstring>

ip_address::ip_address() : bytes{}, length(0) {}

ip_address::ip_address(const char* text) : bytes{}, length(0)
{
    if (text != nullptr && !parse_text(text)) {
        std::memset(bytes, 0, sizeof(bytes));
        length = 0;
    }
}

ip_address::ip_address(const std::uint8_t* raw, std::uint32_t raw_length) : bytes{}, length(0)
{
    if (raw != nullptr && (raw_length == IPV4_LENGTH || raw_length == IPV6_LENGTH)) {
        std::memcpy(bytes, raw, raw_length);
        length = raw_length;
    }
}

ip_address::~ip_address() = default;

ip_address::ip_address(const ip_address& other) : bytes{}, length(other.length)
{
    std::memcpy(bytes, other.bytes, sizeof(bytes));
}

ip_address& ip_address::operator=(const ip_address& other)
{
    std::memcpy(bytes, other.bytes, sizeof(bytes));
    length = other.length;
    return *this;
}

bool ip_address::is_any() const
{
    if (length == 0) return false;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

bool ip_address::operator==(const ip_address& other) const
{
    return length == other.length && std::memcmp(bytes, other.bytes, length) == 0;
}
