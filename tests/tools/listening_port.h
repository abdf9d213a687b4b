#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/wait_until.h"

// The port from the line "voxsift: listening on ADDR:PORT for S s" that record and listen
// write to standard error, read from the file `err` once the line is complete; 0 when it
// did not come within `timeout`.
inline std::uint16_t listening_port(const std::string& err, std::chrono::milliseconds timeout,
                                    const std::string& address = "127.0.0.1")
{
    const std::string marker = "listening on " + address + ":";
    std::uint16_t port = 0;
    wait_until(
        [&] {
            const std::string text = read_file_text(err);
            const std::string::size_type at = text.find(marker);
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
            port = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + marker.size()));
            return true;
        },
        timeout);
    return port;
}
