#include "server/net/ip_address.h"

#include <arpa/inet.h>

bool ip_address::parse_text(const char* text)
{
    // inet_pton takes only the plain numeric forms: no names, no scope suffix, no
    // shortened IPv4 forms such as "127.1".
    if (inet_pton(AF_INET, text, bytes) == 1) {
        length = IPV4_LENGTH;
        return true;
    }
    if (inet_pton(AF_INET6, text, bytes) == 1) {
        length = IPV6_LENGTH;
        return true;
    }
    return false;
}

std::string ip_address::to_string() const
{
    char text[INET6_ADDRSTRLEN] = {};
    const int family = is_ipv4() ? AF_INET : is_ipv6() ? AF_INET6 : AF_UNSPEC;
    if (family == AF_UNSPEC || inet_ntop(family, bytes, text, sizeof(text)) == nullptr) return "<invalid>";
    return text;
}
