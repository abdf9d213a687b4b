#pragma once

#include "server/engine/engine_api.h"

class i_socket_receiver;
class net_socket;
class socket_address;
class socket_io_service_impl;

// Runs the receive side of its streams on one thread of its own, which the host starts and
// stops. Streams attach through their create and detach through their destroy, whether the
// thread runs or not. Destroy the streams before the service; the destructor stops the
// thread and cuts off any stream still attached (its destroy then has nothing to detach).
// The service knows a stream only as the receiver of the datagrams on its socket.
//
// The thread waits for readiness of all its sockets at once (epoll on Linux, a poll set kept
// across waits on Windows), finds the receiver of a ready socket through the tag the wait
// hands back, and reads what the socket holds in batches until it would block, with no wait
// per datagram. One service takes thousands of streams on one core; a host with more calls
// than that makes several services, each with its thread.
class VARNEL_ENGINE_API socket_io_service {
public:
    socket_io_service();
    virtual ~socket_io_service();

    socket_io_service(const socket_io_service&) = delete;
    socket_io_service& operator=(const socket_io_service&) = delete;

    // True when the thread runs (also when it already ran); false when it cannot start.
    bool start();
    // Ends the thread and waits for it; harmless when not running. Must not be called from
    // the service's own thread (from a packet handler), where it does nothing.
    void stop();
    bool is_running() const;

    // From then on the thread reads the socket (which must outlive the attachment) and
    // hands each datagram to the receiver; attaching it again changes nothing. False for
    // a null receiver or socket, or when the service has no wake-up channel.
    bool attach(i_socket_receiver* receiver, const net_socket* socket);
    // Once it returns the thread no longer touches the receiver: a delivery in progress on
    // another thread is waited out. Harmless for a receiver not attached.
    void detach(i_socket_receiver* receiver);

    // Where the streams created on this service bind when they were given no local address
    // of their own, and whether an IPv6 one takes IPv4 traffic too; a host that creates its
    // streams through a factory of its own decides their address here. Null or an invalid
    // address clears it: such streams then bind "0.0.0.0" port 0.
    void set_default_local_address(const socket_address* local, bool dual_stack);
    // False while none is set.
    bool get_default_local_address(socket_address& local, bool& dual_stack) const;

private:
    socket_io_service_impl* impl;
};
