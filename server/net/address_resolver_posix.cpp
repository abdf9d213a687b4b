/*
 * Asks getaddrinfo for a name's addresses and has native_address put them into the caller's
 * vector.
 */
#include "server/net/address_resolver_impl.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "server/net/native_address.h"

namespace {

using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

}  // namespace

bool address_resolver_impl::lookup(const char* name, std::vector<ip_address>& found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return false;
    conversion::append_addresses(list, found);
    freeaddrinfo(list);
    // Tests the whole vector, so found must arrive empty for false to mean no address.
    return !found.empty();
}
