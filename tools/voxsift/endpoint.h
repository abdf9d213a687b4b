#pragma once

#include <cstdint>
#include <string>

// An ADDR:PORT argument of the host tool: "127.0.0.1:5004" or "[::1]:5004".
struct endpoint {
    std::string host;  // the address text without brackets
    std::uint16_t port = 0;

    // False with a sentence in why when the text is not of that shape or the port is
    // not a number from min_port to 65535.
    static bool parse(const std::string& text, std::uint16_t min_port, endpoint& out, std::string& why);
};
