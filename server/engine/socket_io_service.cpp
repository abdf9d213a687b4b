#include "server/engine/socket_io_service.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/log/log_guard.h"
#include "common/threading/event.h"
#include "common/threading/mutex.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"
#include "server/engine/i_socket_receiver.h"
#include "server/engine/socket_waiter.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

namespace {

// Datagrams read from one socket before the others get their turn.
constexpr int BURST_PER_SOCKET = 64;
// A detach waiting for the end of a cycle looks again at least this often, so a signal
// of the cycle event taken by another waiter costs time, never the wake-up.
constexpr std::uint32_t CYCLE_LOOK_MS = 20;

}  // namespace

class socket_io_service_impl {
public:
    mutex control_lock;  // start against stop

    mutable mutex lock;  // guards everything down to default_dual_stack
    event cycle_done{false};  // set at the end of every cycle
    struct attached {
        i_socket_receiver* receiver;
        const net_socket* socket;
    };
    std::vector<attached> streams;
    bool stopping = false;
    bool in_cycle = false;    // the thread waits on or reads from a snapshot of streams
    std::uint64_t cycle = 0;  // counts finished cycles
    std::uint32_t worker_id = 0;  // 0: no thread
    bool has_default_local = false;
    socket_address default_local;
    bool default_dual_stack = false;

    std::atomic<bool> running{false};
    thread worker;
    socket_waiter waiter;

    std::vector<attached>::iterator find(i_socket_receiver* receiver)
    {
        return std::find_if(streams.begin(), streams.end(),
                            [receiver](const attached& a) { return a.receiver == receiver; });
    }

    bool still_attached(i_socket_receiver* receiver)
    {
        scoped_lock guard(lock);
        return find(receiver) != streams.end();
    }

    void end_cycle()
    {
        in_cycle = false;
        ++cycle;
        cycle_done.set();
    }

    void run();
    static void thread_main(void* service) { static_cast<socket_io_service_impl*>(service)->run(); }
};

void socket_io_service_impl::run()
{
    std::vector<attached> targets;
    std::vector<std::intptr_t> handles;
    std::vector<char> ready;
    std::vector<std::uint8_t> buffer(net_socket::MAX_DATAGRAM + 1);
    for (;;) {
        {
            scoped_lock guard(lock);
            end_cycle();
            if (stopping) return;
            targets = streams;
            in_cycle = true;
            cycle_done.reset();
        }
        handles.clear();
        for (const attached& target : targets) handles.push_back(target.socket->native_handle());
        if (!waiter.wait(handles, ready)) {
            // Keeps a lasting failure from spinning the processor.
            thread::sleep(10);
            continue;
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (ready[i] == 0) continue;
            const attached& target = targets[i];
            for (int n = 0; n < BURST_PER_SOCKET; ++n) {
                // A handler on this thread may have destroyed its own stream.
                if (!still_attached(target.receiver)) break;
                socket_address source;
                const std::uint32_t length =
                    target.socket->receive_from(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &source, 0);
                if (length == 0) break;
                // An exception escaping this thread would end the host process.
                try {
                    target.receiver->datagram_received(buffer.data(), length, &source);
                } catch (...) {
                    if (i_log* log = general_log()) log->error("socket_io_service.run -- packet handler failed");
                }
            }
        }
    }
}

socket_io_service::socket_io_service() : impl(new socket_io_service_impl) {}

socket_io_service::~socket_io_service()
{
    stop();
    {
        scoped_lock guard(impl->lock);
        for (const socket_io_service_impl::attached& a : impl->streams) a.receiver->io_service_destroyed();
        impl->streams.clear();
    }
    delete impl;
}

bool socket_io_service::start()
{
    scoped_lock control(impl->control_lock);
    if (impl->running) return true;
    if (!impl->waiter.is_usable()) {
        if (i_log* log = general_log()) log->error("socket_io_service.start -- no wake-up channel");
        return false;
    }
    // Held until the id is known, so the new thread's first cycle sees it.
    scoped_lock guard(impl->lock);
    impl->stopping = false;
    impl->worker.start(&socket_io_service_impl::thread_main, impl);
    // The thread logged its own failure with the system's error.
    if (impl->worker.get_tid() == 0) {
        if (i_log* log = general_log()) log->error("socket_io_service.start -- thread creation failed");
        return false;
    }
    impl->worker_id = impl->worker.get_tid();
    impl->running = true;
    return true;
}

void socket_io_service::stop()
{
    scoped_lock control(impl->control_lock);
    if (!impl->running) return;
    {
        scoped_lock guard(impl->lock);
        if (thread::current_get_tid() == impl->worker_id) return;
        impl->stopping = true;
    }
    impl->waiter.wake();
    impl->worker.join();
    scoped_lock guard(impl->lock);
    impl->worker_id = 0;
    impl->stopping = false;
    impl->running = false;
}

bool socket_io_service::is_running() const { return impl->running; }

bool socket_io_service::attach(i_socket_receiver* receiver, const net_socket* socket)
{
    if (receiver == nullptr || socket == nullptr || !impl->waiter.is_usable()) return false;
    {
        scoped_lock guard(impl->lock);
        if (impl->find(receiver) == impl->streams.end()) impl->streams.push_back({receiver, socket});
    }
    impl->waiter.wake();  // so the thread waits on the new socket too
    return true;
}

void socket_io_service::detach(i_socket_receiver* receiver)
{
    std::uint64_t seen = 0;
    {
        scoped_lock guard(impl->lock);
        const auto found = impl->find(receiver);
        if (found != impl->streams.end()) impl->streams.erase(found);
        if (!impl->in_cycle || thread::current_get_tid() == impl->worker_id) return;
        seen = impl->cycle;
    }
    // The thread may be waiting on the stream's socket or delivering to it: let it finish
    // that cycle, after which it no longer knows the stream.
    impl->waiter.wake();
    for (;;) {
        impl->cycle_done.wait(CYCLE_LOOK_MS);
        scoped_lock guard(impl->lock);
        if (impl->cycle != seen) return;
    }
}

void socket_io_service::set_default_local_address(const socket_address* local, bool dual_stack)
{
    scoped_lock guard(impl->lock);
    impl->has_default_local = local != nullptr && local->is_valid();
    impl->default_local = impl->has_default_local ? *local : socket_address();
    impl->default_dual_stack = impl->has_default_local && dual_stack;
}

bool socket_io_service::get_default_local_address(socket_address& local, bool& dual_stack) const
{
    scoped_lock guard(impl->lock);
    if (!impl->has_default_local) return false;
    local = impl->default_local;
    dual_stack = impl->default_dual_stack;
    return true;
}
