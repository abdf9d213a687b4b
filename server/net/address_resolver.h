#pragma once

#include <string>
#include <vector>

#include "server/net/ip_address.h"
#include "server/net/net_api.h"
#include "server/net/socket_address.h"

// Host names into addresses, for hosts whose users write "localhost:5004" or
// "pbx.example.org:5004" where an address and port are asked for.
class VARNEL_NET_API address_resolver {
public:
    // The addresses the system's resolver gives for a name (IPv4 and IPv6, in its order of
    // preference, each once); a numeric address gives itself without asking it. Empty when the
    // name is unknown or the resolver fails.
    static std::vector<ip_address> lookup(const char* name);

    // "HOST:PORT" or "[IPv6]:PORT" into *out: the numeric forms first, as socket_address::parse
    // reads them, then a name through lookup, taking the first address it gives. False (out
    // untouched) with the reason in *why unless why is null: parse's reasons, and unknown_name
    // for a name that gave no address. A bracketed text must hold a numeric IPv6 address.
    static bool resolve(const char* text, socket_address* out, socket_address::parse_failure* why);
};
