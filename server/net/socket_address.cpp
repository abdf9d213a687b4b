#include "server/net/socket_address.h"

#include <cstring>

socket_address::socket_address() : address(), port(0) {}

socket_address::socket_address(const ip_address* ip, std::uint16_t port_number)
    : address(ip != nullptr ? *ip : ip_address()), port(port_number)
{
}

socket_address::~socket_address() = default;

socket_address::socket_address(const socket_address& other) = default;

socket_address& socket_address::operator=(const socket_address& other) = default;

namespace {

// Decimal 0..65535, digits only.
bool parse_port(const char* text, std::uint16_t* port)
{
    if (*text == '\0') return false;
    std::uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        // Checked after each digit, so value never passes 655359 and cannot overflow however long
        // the text is; leading zeros are accepted, 0080 being 80.
        if (value > 65535) return false;
    }
    *port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool socket_address::parse(const char* text, socket_address* out)
{
    return parse(text, out, nullptr);
}

bool socket_address::split(const char* text, std::string& host, std::uint16_t& port, bool& bracketed,
                           parse_failure* why)
{
    parse_failure ignored = parse_failure::none;
    parse_failure& failure = why != nullptr ? *why : ignored;
    failure = parse_failure::not_address_and_port;
    if (text == nullptr) return false;
    std::string found;
    const char* port_text = nullptr;
    bracketed = text[0] == '[';
    if (bracketed) {
        const char* close = std::strchr(text, ']');
        if (close == nullptr || close[1] != ':') return false;
        found.assign(text + 1, close);
        port_text = close + 2;
    } else {
        const char* colon = std::strrchr(text, ':');
        if (colon == nullptr) return false;
        found.assign(text, colon);
        // An unbracketed IPv6 address would be ambiguous with its port.
        if (found.find(':') != std::string::npos) {
            failure = parse_failure::ipv6_without_brackets;
            return false;
        }
        port_text = colon + 1;
    }
    if (found.empty()) return false;
    if (!parse_port(port_text, &port)) {
        failure = parse_failure::bad_port;
        return false;
    }
    host = found;
    failure = parse_failure::none;
    return true;
}

bool socket_address::parse(const char* text, socket_address* out, parse_failure* why)
{
    parse_failure ignored = parse_failure::none;
    parse_failure& failure = why != nullptr ? *why : ignored;
    std::string host;
    std::uint16_t port_number = 0;
    bool bracketed = false;
    if (out == nullptr) {
        failure = parse_failure::not_address_and_port;
        return false;
    }
    if (!split(text, host, port_number, bracketed, &failure)) return false;
    const ip_address ip(host.c_str());
    if (!ip.is_valid()) {
        failure = parse_failure::bad_address;
        return false;
    }
    // Brackets belong to IPv6 only.
    if (bracketed != ip.is_ipv6()) {
        failure = parse_failure::not_address_and_port;
        return false;
    }
    *out = socket_address(&ip, port_number);
    failure = parse_failure::none;
    return true;
}

std::string socket_address::to_string() const
{
    const std::string host = address.to_string();
    const std::string port_text = std::to_string(port);
    if (address.is_ipv6()) return "[" + host + "]:" + port_text;
    return host + ":" + port_text;
}

bool socket_address::operator==(const socket_address& other) const
{
    return port == other.port && address == other.address;
}
