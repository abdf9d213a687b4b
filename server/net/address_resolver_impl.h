#pragma once

#include <vector>

#include "server/net/ip_address.h"

// The system's resolver behind address_resolver, defined in address_resolver_<platform>.cpp.
// Internal to the network library.
class address_resolver_impl {
public:
    // Every IPv4 and IPv6 address the resolver gives for the name, in its order (duplicates
    // and all); false when it gives none.
    static bool lookup(const char* name, std::vector<ip_address>& found);
};
