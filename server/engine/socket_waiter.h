#pragma once

#include <cstdint>
#include <vector>

class socket_waiter_impl;

// The io service's one wait: readiness of the sockets added to it, or a wake-up from another
// thread. Each socket comes back as the tag it was added with, so its owner is found without
// a search; the set lives in the system (epoll) or is kept across waits (Winsock), never
// rebuilt per wait. Internal to the engine.
class socket_waiter {
public:
    socket_waiter();
    virtual ~socket_waiter();

    socket_waiter(const socket_waiter&) = delete;
    socket_waiter& operator=(const socket_waiter&) = delete;

    bool is_usable() const;  // false when the waiting set or the wake-up channel could not be made

    // From now on a wait reports the socket behind handle as tag (not null) when datagrams
    // have come. It may report only datagrams that came since it last reported the socket (as
    // epoll's edge trigger does), so its reader reads until the socket holds no more, or
    // reads again without waiting. Any thread. False, with the system's error logged, when
    // it is refused.
    bool add(std::intptr_t handle, void* tag);
    // No wait that begins after this reports the socket; one in progress still may. Any thread.
    void remove(std::intptr_t handle);

    // Ends a wait in progress, or the next one; any thread.
    void wake();

    // Blocks until an added socket is readable (or failed) or wake was called, or when block
    // is false only looks; ready then holds the tags of the ready sockets (none after a bare
    // wake-up). False when the system's wait failed. The io service's thread only.
    bool wait(std::vector<void*>& ready, bool block = true);

private:
    socket_waiter_impl* impl;
};
