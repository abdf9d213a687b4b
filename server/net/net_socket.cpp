/*
 * The portable half of a UDP socket: it checks arguments and state, logs bind failures and
 * remembers their reason, then hands the system work to net_socket_impl. bind must succeed before
 * send_to or receive_from can do anything but return 0. The address bind obtains is kept in
 * impl->local, which answers the address queries and fixes the family send_to accepts.
 */
#include "server/net/net_socket.h"

#include "common/log/log_guard.h"
#include "server/net/net_socket_impl.h"

namespace {

// One value per thread, shared by all sockets that thread binds, so a later bind on another socket
// replaces it.
thread_local net_socket::e_bind_failure g_last_bind_failure = net_socket::e_bind_failure::none;

bool is_valid(const socket_address& address)
{
    return address.get_address().is_ipv4() || address.get_address().is_ipv6();
}

}  // namespace

net_socket::net_socket() : impl(new net_socket_impl) {}

net_socket::~net_socket()
{
    close();
    delete impl;
}

net_socket::e_bind_failure net_socket::last_bind_failure() { return g_last_bind_failure; }

bool net_socket::bind(const socket_address* local)
{
    // Set up front so that every early return below reports a failure; only a refused bind step
    // narrows it, and only full success resets it to none.
    g_last_bind_failure = e_bind_failure::other;
    if (impl->is_open()) {
        if (i_log* log = general_log()) log->error("net_socket.bind -- socket is already open");
        return false;
    }
    if (local == nullptr || !is_valid(*local)) {
        if (i_log* log = general_log()) log->error("net_socket.bind -- invalid local address");
        return false;
    }
    socket_address bound;
    net_socket_impl::e_open_step failed = net_socket_impl::step_socket;
    int code = 0;
    if (!impl->open(*local, bound, failed, code)) {
        // Only the bind step's code is translated; a failure of socket() or getsockname() stays
        // "other".
        if (failed == net_socket_impl::step_bind) g_last_bind_failure = net_socket_impl::bind_failure_of(code);
        if (i_log* log = general_log()) {
            switch (failed) {
            case net_socket_impl::step_socket:
                log->error("net_socket.bind -- socket() failed. error = %d.", code);
                break;
            case net_socket_impl::step_bind:
                log->error("net_socket.bind -- bind() to %s failed. error = %d.", local->to_string().c_str(), code);
                break;
            case net_socket_impl::step_local_name:
                log->error("net_socket.bind -- getsockname() failed. error = %d.", code);
                break;
            }
        }
        return false;
    }
    // Takes the address the system reported, not the requested one: binding to port 0 leaves the
    // chosen port here.
    impl->local = bound;
    g_last_bind_failure = e_bind_failure::none;
    return true;
}

void net_socket::close()
{
    if (!impl->is_open()) return;
    impl->close();
    // Resets the stored address so that get_local_address gives an invalid one after closing.
    impl->local = socket_address();
}

// Only stored here, so an open socket is not changed; close leaves the setting in place for the
// next bind.
void net_socket::set_dual_stack(bool on) { impl->dual_stack = on; }

bool net_socket::is_open() const { return impl->is_open(); }

socket_address net_socket::get_local_address() const { return impl->local; }

std::uint16_t net_socket::get_local_port() const { return impl->local.get_port(); }

std::intptr_t net_socket::native_handle() const { return impl->handle(); }

std::uint32_t net_socket::send_to(const void* data, std::uint32_t length, const socket_address* remote) const
{
    // Null data is accepted with length 0, which asks for an empty datagram.
    if (!impl->is_open() || remote == nullptr || (data == nullptr && length != 0)) return 0;
    // One family per socket.
    if (!is_valid(*remote) || remote->get_address().is_ipv4() != impl->local.get_address().is_ipv4()) return 0;
    // The remote is now valid and of the local family, as impl requires; a socket bound to ::1 has
    // already turned down 127.0.0.1.
    return impl->send_to(data, length, *remote);
}

std::uint32_t net_socket::receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                                       std::uint32_t timeout_ms) const
{
    if (!impl->is_open() || buffer == nullptr) return 0;
    return impl->receive_from(buffer, capacity, source, timeout_ms);
}
