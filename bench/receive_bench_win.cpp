// The system side of receive_bench on Windows: the CPU clocks and a plain send loop; Winsock
// has no floor of its own to set beside the engine's loop here.
#include "bench/receive_bench_platform.h"

#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

double seconds_of(const FILETIME& kernel, const FILETIME& user)
{
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
}

}  // namespace

double process_cpu_seconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return seconds_of(kernel, user);
}

double thread_cpu_seconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    return seconds_of(kernel, user);
}

std::vector<long> thread_ids() { return {}; }

double thread_cpu_seconds_of(long) { return 0; }

std::uint64_t thread_wakeups_of(long) { return 0; }

std::uint64_t raise_open_file_limit(std::uint64_t wanted) { return wanted; }

std::uint32_t send_datagrams(std::intptr_t socket_handle, const outgoing_datagram* datagrams, std::uint32_t count)
{
    std::uint32_t sent = 0;
    for (; sent < count; ++sent) {
        const outgoing_datagram& d = datagrams[sent];
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(d.to->get_port());
        std::memcpy(&to.sin_addr, d.to->get_address().get_bytes(), 4);
        if (::sendto(static_cast<SOCKET>(socket_handle), reinterpret_cast<const char*>(d.data),
                     static_cast<int>(d.length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == SOCKET_ERROR)
            break;
    }
    return sent;
}

struct receive_floor::state {};

bool receive_floor::available() { return false; }
receive_floor::receive_floor() : s(new state) {}
receive_floor::~receive_floor() = default;
bool receive_floor::open(const socket_address&, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
void receive_floor::start() {}
void receive_floor::stop() {}
socket_address receive_floor::target(std::uint32_t) const { return socket_address(); }
std::uint64_t receive_floor::received(std::uint32_t) const { return 0; }
