#pragma once

#include <cstdint>
#include <vector>

// The system's wait behind socket_waiter, defined in socket_waiter_<platform>.cpp: a set of
// sockets with their tags, a wake-up channel, and one wait over both. Failed calls return
// false plus the name of the call and the system's error number. Internal to the engine.
class socket_waiter_impl {
public:
    socket_waiter_impl();
    ~socket_waiter_impl();  // closes the set and the channel

    socket_waiter_impl(const socket_waiter_impl&) = delete;
    socket_waiter_impl& operator=(const socket_waiter_impl&) = delete;

    bool create(const char*& call, int& error);
    bool is_usable() const;
    bool add(std::intptr_t handle, void* tag, const char*& call, int& error);
    void remove(std::intptr_t handle);
    void signal();
    // Blocks (unless block is false) until the channel is signalled (and then empties it) or a
    // socket is readable or failed; appends the tag of each such socket.
    bool wait(std::vector<void*>& ready, bool block, const char*& call, int& error);

private:
    struct os_waiter;  // an epoll set and an eventfd, or their counterparts
    os_waiter* os;
};
