#include "analysis/kit/endpoint.h"

#include "server/net/address_resolver.h"

namespace {

// The port as written: after "]:" of a bracketed address, else after the last colon.
std::string port_text(const std::string& text)
{
    const std::string::size_type close = text[0] == '[' ? text.find("]:") : std::string::npos;
    if (close != std::string::npos) return text.substr(close + 2);
    return text.substr(text.rfind(':') + 1);
}

// The address as written, without brackets.
std::string host_text(const std::string& text)
{
    const std::string::size_type colon = text[0] == '[' ? text.find("]:") : text.rfind(':');
    return text.substr(text[0] == '[' ? 1 : 0, colon - (text[0] == '[' ? 1 : 0));
}

}  // namespace

bool parse_endpoint(const std::string& text, std::uint16_t min_port, socket_address& out, std::string& why)
{
    socket_address::parse_failure failure = socket_address::parse_failure::none;
    socket_address parsed;
    // Numeric forms first, then a name through the system's resolver (its first address).
    if (address_resolver::resolve(text.c_str(), &parsed, &failure) && parsed.get_port() >= min_port) {
        out = parsed;
        return true;
    }
    switch (failure) {
    case socket_address::parse_failure::ipv6_without_brackets:
        // Without brackets the last colon of an IPv6 address would pass for the port's.
        why = "'" + text + "': write an IPv6 address in brackets, as [::1]:5004";
        break;
    case socket_address::parse_failure::none:  // parsed, but the port is below min_port
    case socket_address::parse_failure::bad_port:
        why = "'" + port_text(text) + "' is not a port number from " + std::to_string(min_port) + " to 65535";
        break;
    case socket_address::parse_failure::bad_address:
        why = "'" + host_text(text) + "' is not a numeric IPv4 or IPv6 address";
        break;
    case socket_address::parse_failure::unknown_name:
        why = "'" + host_text(text) + "' is not an IPv4 or IPv6 address, nor a name this machine resolves";
        break;
    default:
        why = "'" + text + "' is not ADDR:PORT";
        break;
    }
    return false;
}

bool parse_endpoint_range(const std::string& text, std::uint16_t min_port, socket_address& out, std::uint32_t& count,
                          std::string& why)
{
    count = 1;
    const std::string::size_type dash = text.rfind('-');
    const std::string::size_type colon = text.rfind(':');
    // A dash in the port part only: a host name may hold dashes of its own.
    if (dash == std::string::npos || colon == std::string::npos || dash < colon)
        return parse_endpoint(text, min_port, out, why);
    if (!parse_endpoint(text.substr(0, dash), min_port, out, why)) return false;
    const std::string last_text = text.substr(dash + 1);
    const bool digits = !last_text.empty() && last_text.size() <= 5 &&
                        last_text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long last = digits ? std::stoul(last_text) : 0;
    if (!digits || last > 65535 || last < out.get_port() || out.get_port() == 0) {
        why = "'" + text.substr(colon + 1) + "' is not a range of ports FIRST-LAST from 1 to 65535, FIRST not above LAST";
        return false;
    }
    count = static_cast<std::uint32_t>(last - out.get_port() + 1);
    if (count <= MAX_ENDPOINT_PORTS) return true;
    why = "'" + text.substr(colon + 1) + "' holds " + std::to_string(count) + " ports; one listening takes at most " +
          std::to_string(MAX_ENDPOINT_PORTS);
    return false;
}
