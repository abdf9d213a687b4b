#include "server/net/address_resolver_impl.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "server/net/native_address.h"

namespace {

using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

// getaddrinfo needs Winsock started, as sockets do; it stays up for the life of the process.
bool start_winsock()
{
    static const int status = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return status == 0;
}

}  // namespace

bool address_resolver_impl::lookup(const char* name, std::vector<ip_address>& found)
{
    if (!start_winsock()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return false;
    conversion::append_addresses(list, found);
    freeaddrinfo(list);
    return !found.empty();
}
