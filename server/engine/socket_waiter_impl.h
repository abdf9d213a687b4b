#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The system's wait behind socket_waiter, defined in socket_waiter_<platform>.cpp: a
// wake-up channel and one wait over it and a set of sockets. Failed calls return false
// plus the system's error number. Internal to the engine.
class socket_waiter_impl {
public:
    socket_waiter_impl();
    ~socket_waiter_impl();  // closes the channel

    socket_waiter_impl(const socket_waiter_impl&) = delete;
    socket_waiter_impl& operator=(const socket_waiter_impl&) = delete;

    bool create_channel(int& error);
    bool has_channel() const;
    void signal();
    // Blocks until the channel is signalled (and then empties it) or a socket is
    // readable or failed; ready[i] is set for each such handle.
    bool wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready, int& error);

    // The names of the calls behind create_channel and wait, as their failure messages give them.
    static const char* channel_call();
    static const char* wait_call();

private:
    struct os_waiter;  // a pipe and a poll set, or their counterparts
    os_waiter* os;
};
