#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class socket_waiter_impl;

// The io service's one wait: until any of a set of sockets has a datagram, or until another
// thread calls wake. Internal to the engine.
class socket_waiter {
public:
    socket_waiter();
    virtual ~socket_waiter();

    socket_waiter(const socket_waiter&) = delete;
    socket_waiter& operator=(const socket_waiter&) = delete;

    bool is_usable() const;  // false when the wake-up channel could not be made

    // Ends a wait in progress, or the next one; any thread.
    void wake();

    // Blocks; afterwards ready[i] is non-zero for each readable (or failed) handle.
    // False when the system's wait failed (ready is all zero then).
    bool wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready);

private:
    socket_waiter_impl* impl;
};
