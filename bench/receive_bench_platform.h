#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "server/net/socket_address.h"

// What receive_bench needs of the system, in receive_bench_<platform>.cpp: CPU clocks, the
// open-file limit, a batch send, and the floor receiver.

double process_cpu_seconds();
double thread_cpu_seconds();  // the calling thread's
// The threads of this process by the system's ids, and one thread's CPU time so far, for a
// system that tells them (empty and 0 elsewhere).
std::vector<long> thread_ids();
double thread_cpu_seconds_of(long id);
// How often the thread has waited and been woken so far (0 where the system does not say).
std::uint64_t thread_wakeups_of(long id);
// Raises the limit towards wanted, as far as the hard limit lets it; returns the limit now.
std::uint64_t raise_open_file_limit(std::uint64_t wanted);

// One datagram of a batch send.
struct outgoing_datagram {
    const std::uint8_t* data;
    std::uint32_t length;
    const socket_address* to;  // IPv4
};
// Sends them in as few calls as the system allows; returns how many went.
std::uint32_t send_datagrams(std::intptr_t socket_handle, const outgoing_datagram* datagrams, std::uint32_t count);

// The plainest receive loop the system offers, over sockets of its own, with the per-packet
// work of a collecting stream and nothing more: readiness of all sockets at once, each ready
// one read in batches, its stream found through the readiness report, the RTP header checked,
// the G.711 payload decoded through a table and copied into the stream's buffer.
class receive_floor {
public:
    static bool available();

    receive_floor();
    ~receive_floor();
    receive_floor(const receive_floor&) = delete;
    receive_floor& operator=(const receive_floor&) = delete;

    // Binds count sockets on the address (port 0), buffer_bytes of audio each, served by
    // threads threads once started; false when a socket could not be made.
    bool open(const socket_address& local, std::uint32_t count, std::uint32_t threads, std::uint32_t buffer_bytes);
    void start();
    void stop();

    socket_address target(std::uint32_t index) const;
    std::uint64_t received(std::uint32_t index) const;

private:
    struct state;
    std::unique_ptr<state> s;
};
