#pragma once

#include <cstdint>
#include <string>

#include "server/net/socket_address.h"

// An ADDR:PORT argument of the host tool, "127.0.0.1:5004", "[::1]:5004" or "localhost:5004"
// (a name takes the first address the system's resolver gives), into out. False with a
// sentence in why when the text is not of that shape, the port is not a number from min_port
// to 65535, or the host is neither an address nor a name that resolves.
bool parse_endpoint(const std::string& text, std::uint16_t min_port, socket_address& out, std::string& why);

// The most ports one ADDR:FIRST-LAST takes.
constexpr std::uint32_t MAX_ENDPOINT_PORTS = 30000;

// ADDR:PORT as above, or ADDR:FIRST-LAST, a range of ports (FIRST to LAST, at most
// MAX_ENDPOINT_PORTS of them): the first into out and the number of ports into count (1 for
// ADDR:PORT). False with a sentence in why.
bool parse_endpoint_range(const std::string& text, std::uint16_t min_port, socket_address& out, std::uint32_t& count,
                          std::string& why);
