/*
 * Holds an address as raw network-order bytes plus a length that doubles as its kind: 4, 16, or 0
 * for invalid. Text is converted by ip_address_impl, while raw bytes are copied as given.
 */
#include "server/net/ip_address.h"

#include <cstring>

#include "server/net/ip_address_impl.h"

ip_address::ip_address() : bytes{}, length(0) {}

ip_address::ip_address(const char* text) : bytes{}, length(0)
{
    if (text == nullptr) return;
    // IPv4 is tried first, and length is set only after a parse succeeds.
    if (ip_address_impl::parse(text, false, bytes)) {
        length = IPV4_LENGTH;
    } else if (ip_address_impl::parse(text, true, bytes)) {
        length = IPV6_LENGTH;
    } else {
        // A failed parse may have written to bytes, so they are cleared again.
        std::memset(bytes, 0, sizeof(bytes));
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
    // Without this check the loop would run zero times and call an invalid address "any".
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

std::string ip_address::to_string() const
{
    char text[ip_address_impl::TEXT_SIZE] = {};
    if (!is_valid() || !ip_address_impl::format(bytes, is_ipv6(), text, sizeof(text))) return "<invalid>";
    return text;
}
