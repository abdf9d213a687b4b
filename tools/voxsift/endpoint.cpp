/*
 * Splits ADDR:PORT at the last colon and checks the form of both halves, without looking the host
 * up. `out` is written only once every check has passed; a refusal leaves its sentence in `why`.
 */
#include "tools/voxsift/endpoint.h"

bool endpoint::parse(const std::string& text, std::uint16_t min_port, endpoint& out, std::string& why)
{
    const std::string::size_type colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        why = "'" + text + "' is not ADDR:PORT";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.front() == '[') {
        // Three characters are the least that leave something between the brackets; "[::1]"
        // becomes "::1".
        if (host.size() < 3 || host.back() != ']') {
            why = "'" + text + "' is not ADDR:PORT";
            return false;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        // Without brackets the last colon of an IPv6 address would pass for the port's.
        why = "'" + text + "': write an IPv6 address in brackets, as [::1]:5004";
        return false;
    }
    unsigned long value = 0;
    // Five digits reach 99999 at most, so `value` cannot overflow before the range check.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        if (c < '0' || c > '9') digits = false;
        if (digits) value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits || value < min_port || value > 65535) {
        why = "'" + port + "' is not a port number from " + std::to_string(min_port) + " to 65535";
        return false;
    }
    out.host = host;
    out.port = static_cast<std::uint16_t>(value);
    return true;
}
