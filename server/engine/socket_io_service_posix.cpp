/*
 * Reads the sockets of all attached streams on one worker thread. Each cycle of run copies the
 * stream list under lock, then polls those sockets and a wake-up pipe and delivers what arrived
 * with the lock released. attach, detach and stop change the shared state under lock and write to
 * the pipe, so that a blocked poll returns and the next cycle sees the change. detach also waits
 * for the cycle count to move, since the running cycle may still hold the stream. Where
 * control_lock and lock are both needed, control_lock is taken first.
 */
#include "server/engine/socket_io_service.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/log/log_guard.h"
#include "server/engine/rtp_media_stream.h"
#include "server/net/net_socket.h"

namespace {

// Datagrams read from one socket before the others get their turn.
constexpr int BURST_PER_SOCKET = 64;

}  // namespace

class socket_io_service_impl {
public:
    std::mutex control_lock;  // start against stop

    std::mutex lock;  // everything below
    std::condition_variable cycle_done;
    std::vector<rtp_media_stream*> streams;
    bool stopping = false;
    bool in_cycle = false;     // the thread is waiting on or reading from a snapshot of streams
    std::uint64_t cycle = 0;   // counts finished cycles
    // Lets stop and detach recognise a call made from the worker itself, which must not wait for
    // its own end.
    std::thread::id worker_id;

    std::atomic<bool> running{false};
    std::thread worker;
    int wake_read = -1;
    int wake_write = -1;

    void wake() const
    {
        if (wake_write < 0) return;
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost by dropping this one.
        while (::write(wake_write, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    void drain_wake() const
    {
        char bytes[64];
        while (::read(wake_read, bytes, sizeof(bytes)) > 0) {
        }
    }

    // Compares pointers only and never follows them, so it may be asked about a stream that has
    // since been deleted.
    bool still_attached(rtp_media_stream* stream)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(streams.begin(), streams.end(), stream) != streams.end();
    }

    void run(socket_io_service* owner);
};

void socket_io_service_impl::run(socket_io_service* owner)
{
    std::vector<rtp_media_stream*> targets;
    std::vector<pollfd> waiting;
    std::vector<std::uint8_t> buffer(net_socket::MAX_DATAGRAM + 1);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Ending the last cycle and taking the next snapshot happen under one hold of the
            // lock, so detach finds either no cycle running or one whose snapshot it has to wait
            // out.
            in_cycle = false;
            ++cycle;
            cycle_done.notify_all();
            if (stopping) break;
            targets = streams;
            in_cycle = true;
        }
        waiting.clear();
        // The pipe takes slot 0, which is why the socket of targets[i] is found at waiting[i + 1]
        // below.
        waiting.push_back(pollfd{wake_read, POLLIN, 0});
        for (rtp_media_stream* stream : targets) {
            waiting.push_back(pollfd{static_cast<int>(owner->socket_of(stream)->native_handle()), POLLIN, 0});
        }
        // There is no timeout: with no traffic, only a byte in the pipe brings the thread back to
        // look at stopping and streams.
        const int ready = ::poll(waiting.data(), waiting.size(), -1);
        if (ready < 0) {
            // Going back to the loop head still ends the cycle, so a waiting detach is released
            // even when poll fails.
            if (errno == EINTR) continue;
            // Saved first, because the logging calls may change errno.
            const int code = errno;
            if (i_log* log = general_log()) log->error("socket_io_service.run -- poll() failed. error = %d.", code);
            // Keeps a persistent failure from spinning the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A byte left in the pipe would make each later poll return at once. Emptying it loses no
        // request: the change was made before the byte was written, and the next snapshot is taken
        // after this.
        if ((waiting[0].revents & POLLIN) != 0) drain_wake();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if ((waiting[i + 1].revents & (POLLIN | POLLERR)) == 0) continue;
            rtp_media_stream* stream = targets[i];
            // poll reports what is still queued again in the next cycle, so 200 waiting datagrams
            // are read as 64, 64, 64 and 8.
            for (int n = 0; n < BURST_PER_SOCKET; ++n) {
                // A handler on this thread may have destroyed its own stream.
                if (!still_attached(stream)) break;
                socket_address source;
                const std::uint32_t length = owner->socket_of(stream)->receive_from(
                    buffer.data(), static_cast<std::uint32_t>(buffer.size()), &source, 0);
                if (length == 0) break;
                owner->deliver(stream, buffer.data(), length, &source);
            }
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    in_cycle = false;
    ++cycle;
    cycle_done.notify_all();
}

socket_io_service::socket_io_service() : impl(new socket_io_service_impl)
{
    int fds[2];
    // Non-blocking on both ends: drain_wake stops at an empty pipe and wake never blocks on a full
    // one. On failure both descriptors stay -1, which makes start and attach return false.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        impl->wake_read = fds[0];
        impl->wake_write = fds[1];
    } else {
        const int code = errno;
        if (i_log* log = general_log()) log->error("socket_io_service.socket_io_service -- pipe2() failed. error = %d.", code);
    }
}

socket_io_service::~socket_io_service()
{
    // The worker has to be gone before the streams are cut off and the pipe it polls is closed.
    stop();
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        for (rtp_media_stream* stream : impl->streams) cut_off(stream);
        impl->streams.clear();
    }
    if (impl->wake_read >= 0) ::close(impl->wake_read);
    if (impl->wake_write >= 0) ::close(impl->wake_write);
    delete impl;
}

bool socket_io_service::start()
{
    std::lock_guard<std::mutex> control(impl->control_lock);
    if (impl->running) return true;
    if (impl->wake_read < 0) {
        if (i_log* log = general_log()) log->error("socket_io_service.start -- no wake-up pipe");
        return false;
    }
    // The lock keeps the new thread from running before its id is known.
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->stopping = false;
    try {
        // std::thread reports failure by throwing; running is then still false, so start can be
        // tried again.
        impl->worker = std::thread([this] { impl->run(this); });
    } catch (const std::system_error& failure) {
        if (i_log* log = general_log()) log->error("socket_io_service.start -- thread creation failed. error = %d.", failure.code().value());
        return false;
    }
    impl->worker_id = impl->worker.get_id();
    impl->running = true;
    return true;
}

void socket_io_service::stop()
{
    std::lock_guard<std::mutex> control(impl->control_lock);
    if (!impl->running) return;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        // A thread cannot join itself, so the call returns before stopping is set and the service
        // runs on.
        if (std::this_thread::get_id() == impl->worker_id) return;
        impl->stopping = true;
    }
    impl->wake();
    // Joined with lock released, because the worker needs it at its loop head to see stopping.
    impl->worker.join();
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->worker_id = std::thread::id();
    impl->stopping = false;
    impl->running = false;
}

bool socket_io_service::is_running() const { return impl->running; }

bool socket_io_service::attach(rtp_media_stream* stream)
{
    if (stream == nullptr || impl->wake_read < 0) return false;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        if (std::find(impl->streams.begin(), impl->streams.end(), stream) == impl->streams.end())
            impl->streams.push_back(stream);
    }
    impl->wake();  // so the thread waits on the new socket too
    return true;
}

void socket_io_service::detach(rtp_media_stream* stream)
{
    std::unique_lock<std::mutex> guard(impl->lock);
    impl->streams.erase(std::remove(impl->streams.begin(), impl->streams.end(), stream), impl->streams.end());
    // With no cycle running, the next snapshot is taken without the stream. On the worker's own
    // thread waiting would never end; there still_attached stops further reads instead.
    if (!impl->in_cycle || std::this_thread::get_id() == impl->worker_id) return;
    // The thread may be waiting on the stream's socket or delivering to it: let it finish
    // that cycle, after which it no longer knows the stream.
    const std::uint64_t seen = impl->cycle;
    impl->wake();
    // The wait releases the lock so that the worker can finish: if seen is 7, it ends once the
    // count is 8 or more. Later snapshots were copied after the erase.
    impl->cycle_done.wait(guard, [&] { return impl->cycle != seen; });
}
