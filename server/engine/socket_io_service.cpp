#include "server/engine/socket_io_service.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/log/log_guard.h"
#include "common/threading/event.h"
#include "common/threading/mutex.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"
#include "common/timers/tick_counter.h"
#include "server/engine/i_socket_receiver.h"
#include "server/engine/socket_waiter.h"
#include "server/net/datagram_batch.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

namespace {

// Batches read from one ready socket before the other ready ones get their turn; a socket
// with datagrams left is served again after them.
constexpr int BATCHES_PER_TURN = 4;
// A detach waiting for the end of a delivery looks again at least this often, so a signal
// taken by another waiter costs time, never the wake-up.
constexpr std::uint32_t DELIVERY_LOOK_MS = 20;
// Lines of a receiver's state fetched ahead of its turn.
constexpr std::uint32_t HOT_ADDRESSES = 16;

// A hint to the processor, never a read: harmless on any address, also one freed meanwhile.
inline void fetch_ahead(const void* address) { __builtin_prefetch(address); }

}  // namespace

class socket_io_service_impl {
public:
    // One attached receiver; its address is the tag the waiter reports its socket with.
    struct attached {
        i_socket_receiver* receiver;
        const net_socket* socket;
        std::intptr_t handle;
        // Cleared by detach. Set last when attaching, so the thread that finds it set through
        // the waiter also sees the fields above.
        std::atomic<bool> alive{false};
        std::uint32_t hot_count = 0;
        const void* hot[HOT_ADDRESSES] = {};
    };

    mutex control_lock;  // start against stop

    mutable mutex lock;  // guards everything down to default_dual_stack
    std::unordered_map<i_socket_receiver*, attached*> streams;
    // Detached while the thread may still hold their tag from a wait; it frees them before
    // its next wait, which can no longer report them.
    std::vector<attached*> retired;
    bool stopping = false;
    bool thread_active = false;  // from start until the thread leaves its loop
    std::uint32_t worker_id = 0;  // 0: no thread
    event delivery_done{false};   // set after a delivery ended while a detach waits
    bool has_default_local = false;
    socket_address default_local;
    bool default_dual_stack = false;

    // The receiver the thread is delivering to, or null; a detach on another thread waits
    // until it is no longer its own.
    std::atomic<attached*> in_delivery{nullptr};
    std::atomic<int> waiting_detaches{0};

    std::atomic<bool> running{false};
    thread worker;
    socket_waiter waiter;
    datagram_batch batch;       // the thread's own
    std::vector<void*> ready;   // the thread's own
    // Served to the end of their turn with datagrams left: served again, without waiting,
    // since the waiter reports a socket again only once more datagrams come. The thread's
    // own while it runs; kept across a stop, so a restart serves them first.
    std::vector<void*> again;

    void run();
    // Frees what was retired; false once the thread is to stop.
    bool next_cycle();
    void serve(attached* target, std::uint64_t now);
    void deliver(attached* target, std::uint32_t count, std::uint64_t now);
    void wait_out_delivery(const attached* target);
    static void thread_main(void* service) { static_cast<socket_io_service_impl*>(service)->run(); }
};

bool socket_io_service_impl::next_cycle()
{
    scoped_lock guard(lock);
    for (attached* a : retired) {
        again.erase(std::remove(again.begin(), again.end(), a), again.end());
        delete a;
    }
    retired.clear();
    if (!stopping) return true;
    thread_active = false;
    return false;
}

void socket_io_service_impl::run()
{
    while (next_cycle()) {
        if (!waiter.wait(ready, again.empty())) {
            // Keeps a lasting failure from spinning the processor.
            thread::sleep(10);
            continue;
        }
        ready.insert(ready.end(), again.begin(), again.end());
        again.clear();
        if (ready.empty()) continue;
        const std::uint64_t now = tick_counter::get_current();
        // Thousands of receivers do not stay in the processor's caches between their packets:
        // while one is served, the next one's state and the entry after it are fetched.
        const std::size_t count = ready.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 2 < count) fetch_ahead(ready[i + 2]);
            if (i + 1 < count) {
                const attached* next = static_cast<const attached*>(ready[i + 1]);
                for (std::uint32_t h = 0; h < next->hot_count; ++h) fetch_ahead(next->hot[h]);
            }
            serve(static_cast<attached*>(ready[i]), now);
        }
    }
}

void socket_io_service_impl::serve(attached* target, std::uint64_t now)
{
    in_delivery.store(target);
    // Read after the store above, and detach clears it before reading in_delivery: either
    // this thread sees it cleared or the detach sees the delivery and waits for its end.
    if (target->alive.load()) {
        for (int turn = 0;; ++turn) {
            const std::uint32_t count = batch.receive(target->handle);
            deliver(target, count, now);
            // A handler on this thread may have destroyed its own stream, socket and all.
            if (count < batch.get_capacity() || !target->alive.load(std::memory_order_relaxed)) break;
            if (turn + 1 == BATCHES_PER_TURN) {
                again.push_back(target);
                break;
            }
        }
    }
    // No full fence here (one per packet would cost more than the rest of the loop): a detach
    // that reads in_delivery before this store shows looks again within DELIVERY_LOOK_MS.
    in_delivery.store(nullptr, std::memory_order_release);
    if (waiting_detaches.load(std::memory_order_relaxed) != 0) {
        scoped_lock guard(lock);
        delivery_done.set();
    }
}

void socket_io_service_impl::deliver(attached* target, std::uint32_t count, std::uint64_t now)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!target->alive.load(std::memory_order_relaxed)) return;
        const socket_address source = batch.get_source(i);
        // An exception escaping this thread would end the host process.
        try {
            target->receiver->datagram_received(batch.get_data(i), batch.get_length(i), &source, now);
        } catch (...) {
            if (i_log* log = general_log()) log->error("socket_io_service.run -- packet handler failed");
        }
    }
}

void socket_io_service_impl::wait_out_delivery(const attached* target)
{
    for (;;) {
        {
            // The thread sets the event under this lock after its delivery ended, so a reset
            // here never loses that signal.
            scoped_lock guard(lock);
            if (in_delivery.load() != target) return;
            delivery_done.reset();
        }
        delivery_done.wait(DELIVERY_LOOK_MS);
    }
}

socket_io_service::socket_io_service() : impl(new socket_io_service_impl) {}

socket_io_service::~socket_io_service()
{
    stop();
    {
        scoped_lock guard(impl->lock);
        for (const auto& entry : impl->streams) {
            entry.first->io_service_destroyed();
            delete entry.second;
        }
        impl->streams.clear();
        for (socket_io_service_impl::attached* a : impl->retired) delete a;
        impl->retired.clear();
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
    impl->thread_active = true;
    impl->worker.start(&socket_io_service_impl::thread_main, impl);
    // The thread logged its own failure with the system's error.
    if (impl->worker.get_tid() == 0) {
        impl->thread_active = false;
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
    scoped_lock guard(impl->lock);
    if (impl->streams.find(receiver) != impl->streams.end()) return true;
    socket_io_service_impl::attached* a = nullptr;
    try {
        a = new socket_io_service_impl::attached;
        a->receiver = receiver;
        a->socket = socket;
        a->handle = socket->native_handle();
        impl->streams.emplace(receiver, a);
        a->hot_count = receiver->get_hot_addresses(a->hot, HOT_ADDRESSES);
        if (a->hot_count > HOT_ADDRESSES) a->hot_count = HOT_ADDRESSES;
    } catch (const std::bad_alloc&) {
        delete a;
        return false;
    }
    a->alive.store(true);
    if (!impl->waiter.add(a->handle, a)) {
        impl->streams.erase(receiver);
        delete a;
        return false;
    }
    return true;
}

void socket_io_service::detach(i_socket_receiver* receiver)
{
    socket_io_service_impl::attached* a = nullptr;
    {
        scoped_lock guard(impl->lock);
        const auto found = impl->streams.find(receiver);
        if (found == impl->streams.end()) return;
        a = found->second;
        impl->streams.erase(found);
        a->alive.store(false);
        impl->waiter.remove(a->handle);
        if (!impl->thread_active) {
            // No thread holds its tag; one that ran may have left it to be served again.
            auto& again = impl->again;
            again.erase(std::remove(again.begin(), again.end(), a), again.end());
            delete a;
            return;
        }
        impl->retired.push_back(a);
        // On the thread itself (a handler destroying a stream) no delivery is left to wait for:
        // the loop looks at alive before it reads or delivers again.
        if (thread::current_get_tid() == impl->worker_id) return;
        ++impl->waiting_detaches;
    }
    impl->wait_out_delivery(a);
    --impl->waiting_detaches;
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
