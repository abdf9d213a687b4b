#pragma once

#include <cstdint>
#include <string>

#include "server/net/socket_address.h"

// An ADDR:PORT argument of the host tool, "127.0.0.1:5004", "[::1]:5004" or "localhost:5004"
// (a name takes the first address the system's resolver gives), into out. False with a
// sentence in why when the text is not of that shape, the port is not a number from min_port
// to 65535, or the host is neither an address nor a name that resolves.
bool parse_endpoint(const std::string& text, std::uint16_t min_port, socket_address& out, std::string& why);
