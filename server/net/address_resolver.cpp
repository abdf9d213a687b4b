/*
 * Turns host text into IP addresses, trying numeric forms before asking the system's resolver.
 * resolve parses the whole text first and falls back to lookup only when the address part was what
 * failed; lookup drops invalid and repeated entries from what address_resolver_impl returns.
 * Neither keeps state between calls.
 */
#include "server/net/address_resolver.h"

#include <algorithm>

#include "server/net/address_resolver_impl.h"

std::vector<ip_address> address_resolver::lookup(const char* name)
{
    std::vector<ip_address> unique;
    if (name == nullptr || *name == '\0') return unique;
    const ip_address numeric(name);
    if (numeric.is_valid()) {
        unique.push_back(numeric);
        return unique;
    }
    std::vector<ip_address> found;
    if (!address_resolver_impl::lookup(name, found)) return unique;
    // The resolver lists an address once per socket type unless told otherwise; keep its order.
    for (const ip_address& address : found) {
        if (address.is_valid() && std::find(unique.begin(), unique.end(), address) == unique.end())
            unique.push_back(address);
    }
    return unique;
}

bool address_resolver::resolve(const char* text, socket_address* out, socket_address::parse_failure* why)
{
    socket_address::parse_failure ignored = socket_address::parse_failure::none;
    // The name fallback below branches on the failure reason, so one is kept even when the caller
    // passes no why.
    socket_address::parse_failure& failure = why != nullptr ? *why : ignored;
    if (socket_address::parse(text, out, &failure)) return true;
    std::string host;
    std::uint16_t port = 0;
    bool bracketed = false;
    // Only a host that is no numeric address, written without brackets, is a name.
    if (failure != socket_address::parse_failure::bad_address || out == nullptr ||
        !socket_address::split(text, host, port, bracketed, nullptr) || bracketed)
        return false;
    const std::vector<ip_address> found = lookup(host.c_str());
    if (found.empty()) {
        failure = socket_address::parse_failure::unknown_name;
        return false;
    }
    *out = socket_address(&found.front(), port);
    // The numeric parse left bad_address here, so success by name has to clear it.
    failure = socket_address::parse_failure::none;
    return true;
}
